// The file systems tests mount for games to be moved onto: each is made, mounted as what it
// claims to be, keeps what is written, and leaves no mount, daemon or loop device behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/mount_identity.h"
#include "core/process.h"
#include "support/loop_mount.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

struct FileSystemCase {
  std::string name;
  FileSystemKind kind;
  std::size_t megabytes;
  std::vector<std::string> mkfs_options;
  std::string mounted_type;  ///< what the mount table must call it
  std::string mount_option;  ///< one the mount must show, when any
  /// The room a one-byte file takes, for rows whose mkfs options set it.
  std::optional<blkcnt_t> one_byte_allocation;
};

std::ostream& operator<<(std::ostream& out, const FileSystemCase& row) { return out << row.name; }

std::string mounted_type_of(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::ext4:
      return "ext4";
    case FileSystemKind::btrfs_zstd:
      return "btrfs";
    case FileSystemKind::xfs:
      return "xfs";
    case FileSystemKind::exfat:
      return "fuseblk";
    case FileSystemKind::ntfs:
      return "fuse";
    case FileSystemKind::fat32:
      return "fuse.fusefat";
  }
  return "";
}

bool is_fuse(const FileSystemCase& row) { return row.mounted_type.starts_with("fuse"); }

std::vector<FileSystemCase> cases() {
  std::vector<FileSystemCase> rows;
  for (const auto kind : file_system_kinds()) {
    rows.push_back({.name = std::string(kind_name(kind)),
                    .kind = kind,
                    .megabytes = minimum_megabytes(kind),
                    .mounted_type = mounted_type_of(kind),
                    .mount_option = kind == FileSystemKind::btrfs_zstd ? "compress=zstd" : ""});
  }
  // mke2fs gives images under 512 MB 1 KiB blocks anyway; the clusters show options arrive.
  rows.push_back({.name = "ext4_1k_blocks",
                  .kind = FileSystemKind::ext4,
                  .megabytes = 2,
                  .mkfs_options = {"-b", "1024"},
                  .mounted_type = "ext4",
                  .one_byte_allocation = 1024});
  rows.push_back({.name = "ext4_128k_clusters",
                  .kind = FileSystemKind::ext4,
                  .megabytes = 4,
                  .mkfs_options = {"-O", "bigalloc", "-C", "131072"},
                  .mounted_type = "ext4",
                  .one_byte_allocation = 131072});
  return rows;
}

std::string findmnt_field(const fs::path& mount_point, const std::string& column) {
  const auto result =
      core::run_captured({"findmnt", "-no", column, "--mountpoint", mount_point.string()});
  return result ? result->out.substr(0, result->out.find('\n')) : "";
}

/// The loop devices whose backing file is `image`, one per line; empty when none is.
std::string loop_devices_of(const fs::path& image) {
  const auto result =
      core::run_captured({"losetup", "--list", "--noheadings", "--output", "NAME,BACK-FILE"});
  const std::string listing = result ? result->out : "";
  std::string found;
  std::string_view rest = listing;
  while (!rest.empty()) {
    const auto line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (line.find(image.string()) != std::string_view::npos) found += std::string(line) + "\n";
  }
  return found;
}

blkcnt_t allocated_bytes(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_blocks * 512 : -1;
}

// Bigger than a cluster of every kind and not a repeated pattern, so a short read, a lost
// block or compression that gives back other bytes all show.
std::string game_file_content() {
  std::string content;
  for (int i = 0; content.size() < 300 * 1024; ++i) {
    content += "save slot " + std::to_string(i * 7919) + "\n";
  }
  return content;
}

class TestFileSystem : public ::testing::TestWithParam<FileSystemCase> {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_LOOP_MOUNTS();
    if (const auto reason = file_system_unavailable(GetParam().kind)) GTEST_SKIP() << *reason;
    const auto& row = GetParam();
    auto made = LoopMount::create(mount_point_, row.kind, row.megabytes, row.mkfs_options);
    ASSERT_TRUE(made) << made.error();
    volume_.emplace(std::move(*made));
  }

  /// Nothing mounted at the folder, no daemon serving it, no loop device on the image.
  void expect_released(const fs::path& image) const {
    EXPECT_FALSE(core::is_mount_point(mount_point_.string()));
    EXPECT_EQ(findmnt_field(mount_point_, "FSTYPE"), "");
    EXPECT_TRUE(processes_naming(mount_point_).empty());
    EXPECT_EQ(loop_devices_of(image), "");
  }

  Sandbox sandbox_;
  const fs::path mount_point_ = sandbox_.root() / "games volume";
  std::optional<LoopMount> volume_;
};

TEST_P(TestFileSystem, IsMountedAsItsKindKeepsWhatIsWrittenAndLeavesNothingOnceGone) {
  EXPECT_EQ(volume_->kind(), GetParam().kind);
  EXPECT_EQ(volume_->file_system_type(), GetParam().mounted_type);
  EXPECT_EQ(findmnt_field(mount_point_, "FSTYPE"), volume_->file_system_type());
  EXPECT_NE(findmnt_field(mount_point_, "OPTIONS").find(GetParam().mount_option),
            std::string::npos);
  EXPECT_EQ(processes_naming(mount_point_).size(), is_fuse(GetParam()) ? 1u : 0u);

  const auto content = game_file_content();
  const auto file = sandbox_.write_file(mount_point_ / "Game" / "save.dat", content);
  EXPECT_EQ(read_file(file), content);
  if (const auto expected = GetParam().one_byte_allocation) {
    EXPECT_EQ(allocated_bytes(sandbox_.write_file(mount_point_ / "one byte", "x")), *expected);
  }

  const auto image = volume_->image();
  volume_.reset();
  expect_released(image);
  EXPECT_FALSE(fs::exists(image.parent_path()));
}

TEST_P(TestFileSystem, UnmountLeavesTheFolderEmptyAndTheImageForLater) {
  sandbox_.write_file(mount_point_ / "save.dat", "on the volume");
  volume_->unmount();
  expect_released(volume_->image());
  EXPECT_TRUE(fs::is_empty(mount_point_));
  EXPECT_TRUE(fs::exists(volume_->image()));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TestFileSystem, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return test.param.name; });

TEST(TestFileSystemTools, MissingToolFailsCreateWithItsNameAndLeavesNothing) {
  Sandbox sandbox;
  const auto no_tools = sandbox.root() / "no tools";
  fs::create_directory(no_tools);
  ScopedEnv path;
  path.set("PATH", no_tools.string());

  const auto made = LoopMount::create(sandbox.root() / "card", FileSystemKind::exfat, 3);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("mkfs.exfat"), std::string::npos) << made.error();
  EXPECT_TRUE(file_system_unavailable(FileSystemKind::exfat));
  EXPECT_FALSE(fs::exists(sandbox.root() / "card"));
}

}  // namespace
}  // namespace tarnwick::testing

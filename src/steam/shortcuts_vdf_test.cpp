/*
 * Tests for reading and writing shortcuts.vdf on disk. The tests cover a round trip, keeping the
 * file's mode, a write that fails part way, io errors and a damaged file. Every test uses the same
 * two-entry tree under a sandboxed userdata/42/config folder.
 */
#include "steam/shortcuts_vdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "steam/binary_vdf.h"
#include "support/file_size_limit.h"
#include "support/sandbox.h"
#include "support/shortcuts_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::steam {
namespace {

namespace fs = std::filesystem;
using testing::lutris_launch_options;
using testing::read_file;
using testing::shortcut_entry;
using testing::shortcuts_root;

class ShortcutsVdfFile : public ::testing::Test {
 protected:
  std::string vdf_path() const {
    return (sandbox_.root() / "userdata/42/config/shortcuts.vdf").string();
  }

  testing::Sandbox sandbox_;
  const VdfMap tree_ = shortcuts_root({shortcut_entry(-7, "Game A", lutris_launch_options(1)),
                                       shortcut_entry(9, "Game B", lutris_launch_options(2))});
};

TEST_F(ShortcutsVdfFile, WrittenFileReadsBackAsTheSameTree) {
  // The old file is set to mode 0600, which the rewrite must carry over.
  sandbox_.write_file(vdf_path(), "old contents");
  ::chmod(vdf_path().c_str(), 0600);

  ASSERT_TRUE(write_shortcuts_vdf(vdf_path(), tree_).has_value());
  // The file holds exactly the encoder's bytes, and parsing them gives back an equal tree.
  EXPECT_EQ(read_file(vdf_path()), encode_binary_vdf(tree_));
  const auto read = read_shortcuts_vdf(vdf_path());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, tree_);

  struct stat status {};
  ASSERT_EQ(::stat(vdf_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u) << "Steam's own file keeps its permission bits";
}

TEST_F(ShortcutsVdfFile, FailedWriteLeavesTheOldFileWhole) {
  const std::string old_bytes = encode_binary_vdf(tree_);
  sandbox_.write_file(vdf_path(), old_bytes);
  VdfMap bigger = tree_;
  // Adding 50 filler entries to the first item's map makes the new encoding larger than the old
  // file.
  for (int index = 0; index < 50; ++index) {
    std::get<VdfMap>(bigger[0].value)
        .push_back(
            testing::vdf_item(std::to_string(index + 2),
                              shortcut_entry(index, "Filler", lutris_launch_options(index))));
  }

  core::Result<void> written;
  {
    // Room for a few hundred bytes only, as on a nearly full disk.
    testing::FileSizeLimit limit(old_bytes.size());
    written = write_shortcuts_vdf(vdf_path(), bigger);
  }
  ASSERT_FALSE(written.has_value());
  // "File too large" is the system's text for a write past the size limit.
  EXPECT_EQ(written.error().message(), "File too large");
  EXPECT_EQ(read_file(vdf_path()), old_bytes);
  // Nothing is left behind beside it either.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(vdf_path()).parent_path()),
                          fs::directory_iterator()),
            1);
}

TEST_F(ShortcutsVdfFile, ReadFailuresAreIoErrors) {
  const auto missing = read_shortcuts_vdf(vdf_path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "io error: No such file or directory");
  // A file that could not be read carries no fault offset.
  EXPECT_EQ(vdf_fault_offset(missing.error()), std::nullopt);

  // A sparse file one byte past 64 MiB: refused without being parsed.
  sandbox_.write_file(vdf_path(), "");
  // 67108865 is one byte more than 64 MiB (67108864), the read limit.
  ASSERT_EQ(::truncate(vdf_path().c_str(), 67108865), 0);
  const auto oversized = read_shortcuts_vdf(vdf_path());
  ASSERT_FALSE(oversized.has_value());
  EXPECT_EQ(oversized.error().message(),
            "io error: " + vdf_path() + " is larger than 67108864 bytes");
}

TEST_F(ShortcutsVdfFile, DamagedFileGivesTheFirstFault) {
  const std::string bytes = encode_binary_vdf(tree_);
  // Cut inside the first entry's name, whose text starts at offset 34.
  sandbox_.write_file(vdf_path(), bytes.substr(0, 40));
  const auto read = read_shortcuts_vdf(vdf_path());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "truncated shortcuts.vdf at offset 34");
  // The same offset can be read back from the error through vdf_fault_offset.
  EXPECT_EQ(vdf_fault_offset(read.error()), 34u);
}

}  // namespace
}  // namespace tarnwick::steam

#include "migration/lutris_rewrite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/process.h"
#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

using ::testing::ElementsAre;

constexpr auto kOldPath = "/games/Foo";
constexpr auto kNewPath = "/mnt/sd/Games/Foo";

/// A games folder ("games") and a folder beside it ("outside") in a scratch folder.
class LutrisRewriteFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(games());
    fs::create_directories(outside());
  }

  fs::path games() const { return scratch_.path() / "games"; }
  fs::path outside() const { return scratch_.path() / "outside"; }

  static std::string write(const fs::path& file, const std::string& contents) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }

  static std::string read(const fs::path& file) {
    std::ostringstream contents;
    contents << std::ifstream(file, std::ios::binary).rdbuf();
    return contents.str();
  }

  static struct stat status_of(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status;
  }

  testing::TempFolder scratch_{"lutris_rewrite_test_"};
};

TEST_F(LutrisRewriteFolder, RewritesTheFilesThatNeedItAndKeepsTheirMode) {
  const std::string foo = write(games() / "foo.yml", "game:\n  exe: /games/Foo/foo.exe\n");
  const std::string extra =
      write(games() / "more" / "deeper" / "extra.yml", "game:\n  prefix: /games/Foo\n");
  const std::string deluxe =
      write(games() / "deluxe.yml", "game:\n  exe: /games/Foo Deluxe/deluxe.exe\n");
  ASSERT_EQ(::chmod(foo.c_str(), 0640), 0);
  // An old time stamp, so that a needless rewrite would show in it.
  fs::last_write_time(deluxe, fs::last_write_time(deluxe) - std::chrono::hours(24));
  const struct stat deluxe_before = status_of(deluxe);

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_TRUE(result.has_value()) << result.error().file << ": " << result.error().error;
  EXPECT_THAT(result->rewritten, ElementsAre(foo, extra));
  EXPECT_EQ(read(foo), "game:\n  exe: /mnt/sd/Games/Foo/foo.exe\n");
  EXPECT_EQ(read(extra), "game:\n  prefix: /mnt/sd/Games/Foo\n");
  EXPECT_EQ(status_of(foo).st_mode & 07777, 0640u);
  const struct stat deluxe_after = status_of(deluxe);
  EXPECT_EQ(deluxe_after.st_ino, deluxe_before.st_ino);
  EXPECT_EQ(deluxe_after.st_mtim.tv_sec, deluxe_before.st_mtim.tv_sec);
  EXPECT_EQ(deluxe_after.st_mtim.tv_nsec, deluxe_before.st_mtim.tv_nsec);
}

TEST_F(LutrisRewriteFolder, LeavesLinkedFoldersAndFilesThatAreNoText) {
  const std::string linked = write(outside() / "linked.yml", "exe: /games/Foo/foo.exe\n");
  fs::create_directory_symlink(outside(), games() / "linked folder");
  const std::string binary = std::string("exe: /games/Foo/foo.exe\n\xff\xfe", 26);
  write(games() / "binary.yml", binary);

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_TRUE(result.has_value()) << result.error().file << ": " << result.error().error;
  EXPECT_TRUE(result->rewritten.empty());
  EXPECT_EQ(read(linked), "exe: /games/Foo/foo.exe\n");
  EXPECT_EQ(read(games() / "binary.yml"), binary);
}

TEST_F(LutrisRewriteFolder, ALinkedFileIsRewrittenWhereItLivesAndStaysALink) {
  const std::string target = write(outside() / "foo.yml", "prefix: /games/Foo\n");
  fs::create_symlink(target, games() / "foo.yml");

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_TRUE(result.has_value()) << result.error().file << ": " << result.error().error;
  EXPECT_THAT(result->rewritten, ElementsAre((games() / "foo.yml").string()));
  EXPECT_TRUE(fs::is_symlink(games() / "foo.yml"));
  EXPECT_EQ(read(target), "prefix: /mnt/sd/Games/Foo\n");
}

TEST_F(LutrisRewriteFolder, MissingFolderFailsWithTheSystemErrorText) {
  const std::string missing = (scratch_.path() / "missing").string();
  const auto result = rewrite_lutris_paths(missing, kOldPath, kNewPath);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().file, missing);
  EXPECT_EQ(result.error().error, "No such file or directory");
}

TEST_F(LutrisRewriteFolder, AFileThatCannotBeRewrittenFailsAfterTheOthersAreDone) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  auto mount = testing::LoopMount::create(games() / "a read-only folder");
  ASSERT_TRUE(mount.has_value()) << mount.error();
  const std::string stuck = write(mount->mount_point() / "foo.yml", "prefix: /games/Foo\n");
  const std::string untouched = write(mount->mount_point() / "other.yml", "prefix: /games/Bar\n");
  const std::string later = write(games() / "z-foo.yml", "prefix: /games/Foo\n");
  const auto remounted =
      core::run_captured({"mount", "-o", "remount,ro", mount->mount_point().string()});
  ASSERT_TRUE(remounted && remounted->succeeded()) << (remounted ? remounted->err : "");

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().file, stuck);
  EXPECT_EQ(result.error().error, "Read-only file system");
  EXPECT_EQ(read(stuck), "prefix: /games/Foo\n");
  EXPECT_EQ(read(later), "prefix: /mnt/sd/Games/Foo\n");
  EXPECT_EQ(read(untouched), "prefix: /games/Bar\n");
}

}  // namespace
}  // namespace tarnwick::migration

/*
 * Runs rewrite_lutris_paths on real files in a scratch folder and checks both what it changed on
 * disk and what it reported. A fixture makes a games folder and a folder beside it. It writes and
 * reads files byte for byte and takes a file's own status without following links. Each test
 * builds links, modes, time stamps or a read-only mount, runs the rewrite once, and compares the
 * summary or error text with real paths.
 */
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

// The old path and the one it becomes; every expected text below has the first replaced by the
// second.
constexpr auto kOldPath = "/games/Foo";
constexpr auto kNewPath = "/mnt/sd/Games/Foo";

/// A games folder ("games") and a folder beside it ("outside") in a scratch folder, named by
/// their real paths as the rewrite reports them.
class LutrisRewriteFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(games());
    fs::create_directories(outside());
  }

  // Canonical, so that a scratch folder reached through a link still gives the real paths that the
  // rewrite reports.
  fs::path games() const { return fs::canonical(scratch_.path()) / "games"; }
  fs::path outside() const { return fs::canonical(scratch_.path()) / "outside"; }

  // Makes missing parent folders first and returns the path as text, the form in which the summary
  // and error messages name files.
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

  // lstat, so a link gives its own status and not its target's; a failed call is recorded and the
  // zeroed status is returned.
  static struct stat status_of(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status;
  }

  testing::TempFolder scratch_{"lutris_rewrite_test_"};
};

TEST_F(LutrisRewriteFolder, RewritesTheFilesThatNeedItAndKeepsTheirMode) {
  // foo and extra name the old path, one of them several folders down; deluxe names only a folder
  // whose name goes on after a space, so it needs no rewrite.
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
  ASSERT_TRUE(result.has_value()) << result.error();
  // In path order: "foo.yml" sorts before "more/...", and deluxe is left out because it is
  // unchanged.
  EXPECT_THAT(result->rewritten, ElementsAre(foo, extra));
  EXPECT_EQ(read(foo), "game:\n  exe: /mnt/sd/Games/Foo/foo.exe\n");
  EXPECT_EQ(read(extra), "game:\n  prefix: /mnt/sd/Games/Foo\n");
  EXPECT_EQ(status_of(foo).st_mode & 07777, 0640u);
  const struct stat deluxe_after = status_of(deluxe);
  // Same inode and the same modification time to the nanosecond: the file was neither replaced nor
  // written.
  EXPECT_EQ(deluxe_after.st_ino, deluxe_before.st_ino);
  EXPECT_EQ(deluxe_after.st_mtim.tv_sec, deluxe_before.st_mtim.tv_sec);
  EXPECT_EQ(deluxe_after.st_mtim.tv_nsec, deluxe_before.st_mtim.tv_nsec);
}

TEST_F(LutrisRewriteFolder, LeavesLinkedFoldersAndFilesThatAreNoText) {
  const std::string linked = write(outside() / "linked.yml", "exe: /games/Foo/foo.exe\n");
  // The folder link is not followed, so the outside file it leads to keeps the old path.
  fs::create_directory_symlink(outside(), games() / "linked folder");
  // The explicit length 26 keeps the 24 text characters and the two bytes after them, which make
  // the file skipped as not text even though it names the old path.
  const std::string binary = std::string("exe: /games/Foo/foo.exe\n\xff\xfe", 26);
  write(games() / "binary.yml", binary);

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->rewritten.empty());
  EXPECT_EQ(read(linked), "exe: /games/Foo/foo.exe\n");
  EXPECT_EQ(read(games() / "binary.yml"), binary);
}

// The games folder is resolved once, so a link into it through another spelling of it still
// lies inside; the file and each link to it are one file, rewritten once.
TEST_F(LutrisRewriteFolder, ALinkInsideTheGamesFolderIsRewrittenAsTheFileItNames) {
  const std::string target = write(games() / "real" / "foo.yml", "prefix: /games/Foo\n");
  const fs::path games_link = outside() / "games link";
  fs::create_directory_symlink(games(), games_link);
  fs::create_symlink("real/foo.yml", games() / "foo.yml");
  fs::create_symlink(games_link / "real" / "foo.yml", games() / "again.yml");

  // The rewrite is given the link and resolves it once to games(), so again.yml, which points
  // through that same link, still lies inside.
  const auto result = rewrite_lutris_paths(games_link.string(), kOldPath, kNewPath);
  ASSERT_TRUE(result.has_value()) << result.error();
  // foo.yml, again.yml and the target are one file, rewritten once and named by its real path.
  EXPECT_THAT(result->rewritten, ElementsAre(target));
  EXPECT_TRUE(fs::is_symlink(games() / "foo.yml"));
  EXPECT_EQ(read(target), "prefix: /mnt/sd/Games/Foo\n");
}

// A link out of the games folder is never written through; it fails the folder when the file it
// points to names the old place, and is passed over when not.
TEST_F(LutrisRewriteFolder, ALinkOutOfTheGamesFolderIsNeverWritten) {
  const std::string naming = write(outside() / "naming.yml", "prefix: /games/Foo\n");
  const std::string other = write(outside() / "other.yml", "prefix: /games/Bar\n");
  // The prefixes a-, b- and c- fix the order in which files are met, so the naming link is the
  // first failure.
  fs::create_symlink(naming, games() / "a-naming.yml");
  fs::create_symlink(other, games() / "b-other.yml");
  const std::string own = write(games() / "c-own.yml", "prefix: /games/Foo\n");

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), (games() / "a-naming.yml").string() +
                                          ": it is a link out of the games folder, to " + naming);
  EXPECT_EQ(read(naming), "prefix: /games/Foo\n");
  EXPECT_EQ(read(other), "prefix: /games/Bar\n");
  EXPECT_TRUE(fs::is_symlink(games() / "a-naming.yml"));
  // The folder's own file is still rewritten although the whole rewrite fails.
  EXPECT_EQ(read(own), "prefix: /mnt/sd/Games/Foo\n");
}

TEST_F(LutrisRewriteFolder, MissingFolderFailsWithTheSystemErrorText) {
  const std::string missing = (scratch_.path() / "missing").string();
  const auto result = rewrite_lutris_paths(missing, kOldPath, kNewPath);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), missing + ": No such file or directory");
}

TEST_F(LutrisRewriteFolder, AFileThatCannotBeRewrittenFailsAfterTheOthersAreDone) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  // Its name sorts before "z-foo.yml", so the stuck file is met first and its error is the one
  // returned.
  auto mount = testing::LoopMount::create(games() / "a read-only folder");
  ASSERT_TRUE(mount.has_value()) << mount.error();
  const std::string stuck = write(mount->mount_point() / "foo.yml", "prefix: /games/Foo\n");
  const std::string untouched = write(mount->mount_point() / "other.yml", "prefix: /games/Bar\n");
  const std::string later = write(games() / "z-foo.yml", "prefix: /games/Foo\n");
  // Files are written while the mount is writable, and then it is remounted read-only, so that
  // only the rewrite is refused.
  const auto remounted =
      core::run_captured({"mount", "-o", "remount,ro", mount->mount_point().string()});
  ASSERT_TRUE(remounted && remounted->succeeded()) << (remounted ? remounted->err : "");

  const auto result = rewrite_lutris_paths(games().string(), kOldPath, kNewPath);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), stuck + ": Read-only file system");
  EXPECT_EQ(read(stuck), "prefix: /games/Foo\n");
  EXPECT_EQ(read(later), "prefix: /mnt/sd/Games/Foo\n");
  EXPECT_EQ(read(untouched), "prefix: /games/Bar\n");
}

}  // namespace
}  // namespace tarnwick::migration

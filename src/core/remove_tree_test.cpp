/*
 * Builds real trees in a scratch folder and checks remove_tree and remove_tree_beneath against
 * them: each tree lies beside an "outside" folder that its links point into, and each test checks
 * both what was removed and that outside is unchanged. Lowered descriptor limits force the walk to
 * give up descriptors or to fail partway, parameterised cases cover the forms the top path can
 * take, and the mount tests bind or loop mount inside the tree and unmount before checking.
 */
#include "core/remove_tree.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/process.h"
#include "core/unique_fd.h"
#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::core {
namespace {

using ::testing::ElementsAre;

constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

void write_file(const fs::path& file, const std::string& contents) {
  // The temporary stream is destroyed at the end of the statement, so the file is complete and
  // closed before the test goes on.
  std::ofstream(file, std::ios::binary) << contents;
}

/// A scratch folder holding the tree to remove ("tree") and a folder beside it ("outside")
/// with files that links in the tree point to and that must survive.
class RemoveTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside gets exactly the three entries that expect_outside_intact lists; tests make links
    // into it from the tree.
    fs::create_directories(tree());
    fs::create_directories(outside() / "inner");
    write_file(outside() / "kept.txt", "kept");
    write_file(outside() / "inner" / "kept too.txt", "kept");
  }

  fs::path tree() const { return scratch_.path() / "tree"; }
  fs::path outside() const { return scratch_.path() / "outside"; }

  /// Every path below `folder`, relative to it, without following links.
  static std::set<std::string> contents_of(const fs::path& folder) {
    std::set<std::string> paths;
    // The iterator's default options do not follow directory links, so a link is listed itself and
    // never what it points to.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      paths.insert(fs::relative(entry.path(), folder).string());
    }
    return paths;
  }

  void expect_outside_intact() const {
    // std::set keeps the paths sorted, which is the order ElementsAre checks.
    EXPECT_THAT(contents_of(outside()), ElementsAre("inner", "inner/kept too.txt", "kept.txt"));
  }

  testing::TempFolder scratch_{"remove_tree_test_"};
};

TEST_F(RemoveTreeTest, RemovesANestedTreeWithoutFollowingItsLinks) {
  fs::create_directories(tree() / "drive_c" / "Program Files" / "Spiel für Zwei");
  fs::create_directories(tree() / "empty" / "empty below");
  write_file(tree() / "top file", "x");
  write_file(tree() / ".hidden", "x");
  write_file(tree() / "drive_c" / "Program Files" / "Spiel für Zwei" / "spiel.exe", "MZ");
  // A fifo, links to a folder, to a file and to nowhere: every kind must be unlinked itself, none
  // followed.
  ASSERT_EQ(::mkfifo((tree() / "drive_c" / "fifo").c_str(), 0600), 0);
  fs::create_directory_symlink(outside(), tree() / "link to outside folder");
  fs::create_directory_symlink(outside() / "inner", tree() / "drive_c" / "nested link");
  fs::create_symlink(outside() / "kept.txt", tree() / "link to outside file");
  fs::create_symlink("nowhere", tree() / "dangling link");

  const auto result = remove_tree(tree().string());
  ASSERT_TRUE(result.has_value()) << result.error();
  // symlink_status, so a link left at the tree's place still counts as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree())));
  expect_outside_intact();
}

TEST_F(RemoveTreeTest, RemovesAReadOnlyFolderAsRootAndReportsItOtherwise) {
  fs::create_directories(tree() / "locked");
  write_file(tree() / "locked" / "file", "x");
  write_file(tree() / "unlocked file", "x");
  // 0555 keeps "locked" listable but lets nothing be removed from it, unless the process is root.
  ASSERT_EQ(::chmod((tree() / "locked").c_str(), 0555), 0);

  const auto result = remove_tree(tree().string());
  if (::geteuid() == 0) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(fs::exists(tree()));
  } else {
    ASSERT_FALSE(result.has_value());
    // The walk records this first failure and goes on: "unlocked file" is gone, while "locked"
    // stays because it is not empty.
    EXPECT_EQ(result.error().message(),
              (tree() / "locked" / "file").string() + ": Permission denied");
    EXPECT_THAT(contents_of(tree()), ElementsAre("locked", "locked/file"));
  }
}

/// Lowers the soft limit of open descriptors for one test, restoring it afterwards.
class ScopedDescriptorLimit {
 public:
  // Only the soft limit changes; the hard limit stays, so the destructor may raise it back.
  explicit ScopedDescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

/// The lowest free descriptor, which tells how many are in use.
int descriptors_in_use() {
  // The descriptor limit caps descriptor numbers, so the lowest free number is the base the tests
  // add their margins to.
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  return lowest_free;
}

// Deeper than PATH_MAX allows to name, and far deeper than the descriptors a process may hold,
// so only a walk relative to descriptors that lets go of most of them gets through.
TEST_F(RemoveTreeTest, RemovesATreeDeeperThanAPathCanNameAndThanTheDescriptorLimit) {
  // 3000 levels of "/d" make a path of over 6000 bytes, beyond the 4096 that Linux lets a path
  // have.
  constexpr int kDepth = 3000;
  UniqueFd folder(::open(tree().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int level = 0; level < kDepth; ++level) {
    ASSERT_EQ(::mkdirat(folder.get(), "d", 0700), 0) << "level " << level;
    // Links to outside at levels 0, 700, 1400, 2100 and 2800 check that deep links are removed,
    // not followed.
    if (level % 700 == 0) {
      ASSERT_EQ(::symlinkat(outside().c_str(), folder.get(), "link"), 0);
    }
    // Each level is opened relative to the last, as no path could name the deepest ones, and
    // resetting closes the parent so one descriptor is held.
    folder.reset(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.is_open()) << "level " << level;
  }
  folder.reset();

  Result<void> result;
  {
    // 64 spare descriptors cover the top, the 32 deepest folders and the few the walk opens
    // besides, but not 3000 levels, so this passes only if folders above the window let go of
    // theirs.
    const ScopedDescriptorLimit limit(static_cast<rlim_t>(descriptors_in_use()) + 64);
    result = remove_tree(tree().string());
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(fs::exists(tree()));
  expect_outside_intact();
}

TEST_F(RemoveTreeTest, RunningOutOfDescriptorsFailsButRemovesWhatItReached) {
  fs::path deepest = tree();
  for (int level = 0; level < 40; ++level) deepest /= "d";
  fs::create_directories(deepest);
  write_file(tree() / "shallow file", "x");
  Result<void> result;
  {
    // A few descriptors more than in use allow a few levels only.
    const ScopedDescriptorLimit limit(static_cast<rlim_t>(descriptors_in_use()) + 8);
    result = remove_tree(tree().string());
  }
  // Failing to open a level is recorded and the walk carries on, so "shallow file" is removed in
  // whichever order the folder lists it, while the deepest level is never reached.
  ASSERT_FALSE(result.has_value());
  // Which level runs out depends on the descriptors already in use, so only the end of the message
  // is checked.
  EXPECT_THAT(result.error().message(), ::testing::EndsWith("/d: Too many open files"));
  EXPECT_FALSE(fs::exists(tree() / "shallow file"));
  EXPECT_TRUE(fs::exists(deepest));
}

// --- the top path ------------------------------------------------------------------------------

struct TopCase {
  // Also the test's name suffix through case_name, so it must be a valid test name.
  std::string name;
  /// Makes the top path in the scratch folder and returns the text to pass.
  std::function<std::string(const fs::path& scratch)> make;
};

class RemoveTreeTop : public RemoveTreeTest, public ::testing::WithParamInterface<TopCase> {};

TEST_P(RemoveTreeTop, IsRemovedItselfAndNothingItPointsTo) {
  const std::string top = GetParam().make(scratch_.path());
  const auto result = remove_tree(top);
  ASSERT_TRUE(result.has_value()) << result.error();
  // Every case makes its entry at scratch/top; symlink_status keeps a remaining link from being
  // followed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch_.path() / "top")));
  expect_outside_intact();
}

INSTANTIATE_TEST_SUITE_P(
    RemoveTree, RemoveTreeTop,
    ::testing::Values(TopCase{"LinkToAFolder",
                              [](const fs::path& scratch) {
                                fs::create_directory_symlink(scratch / "outside", scratch / "top");
                                return (scratch / "top").string();
                              }},
                      TopCase{"LinkToAFolderWithTrailingSlashes",
                              [](const fs::path& scratch) {
                                fs::create_directory_symlink(scratch / "outside", scratch / "top");
                                // Both slashes are stripped, so the link is removed rather than
                                // resolved to the outside folder.
                                return (scratch / "top").string() + "//";
                              }},
                      TopCase{"LinkToAFile",
                              [](const fs::path& scratch) {
                                fs::create_symlink(scratch / "outside" / "kept.txt",
                                                   scratch / "top");
                                return (scratch / "top").string();
                              }},
                      TopCase{"DanglingLink",
                              [](const fs::path& scratch) {
                                fs::create_symlink(scratch / "missing", scratch / "top");
                                return (scratch / "top").string();
                              }},
                      TopCase{"RegularFile",
                              [](const fs::path& scratch) {
                                write_file(scratch / "top", "x");
                                return (scratch / "top").string();
                              }},
                      TopCase{"FolderWithTrailingSlash",
                              [](const fs::path& scratch) {
                                fs::create_directories(scratch / "top" / "sub");
                                // The folder goes with its subfolder even with the slash.
                                return (scratch / "top").string() + "/";
                              }}),
    case_name);

TEST_F(RemoveTreeTest, MissingPathGivesTheSystemErrorText) {
  const auto result = remove_tree((scratch_.path() / "missing").string());
  ASSERT_FALSE(result.has_value());
  // A missing top fails at the first open, before any path is added to the message, so the text is
  // bare.
  EXPECT_EQ(result.error().message(), "No such file or directory");
}

// --- another file system below -----------------------------------------------------------------

TEST_F(RemoveTreeTest, LeavesAMountedFileSystemAndEverythingInIt) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  fs::create_directories(tree() / "a" / "b");
  write_file(tree() / "a" / "b" / "file", "x");
  write_file(tree() / "file", "x");
  auto mount = testing::LoopMount::create(tree() / "a" / "mounted");
  ASSERT_TRUE(mount.has_value()) << mount.error();
  // The mounted file system's contents, including its own lost+found, must all survive.
  fs::create_directories(mount->mount_point() / "save games");
  write_file(mount->mount_point() / "save games" / "slot1", "progress");

  const auto result = remove_tree(tree().string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            (tree() / "a" / "mounted").string() + ": is on another file system");
  // "file" and "a/b" with its file are removed; "a" stays only because it still holds the mount
  // point.
  EXPECT_THAT(contents_of(tree()),
              ElementsAre("a", "a/mounted", "a/mounted/lost+found", "a/mounted/save games",
                          "a/mounted/save games/slot1"));
}

TEST_F(RemoveTreeTest, LeavesABindMountOfTheSameFileSystem) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();  // root, to bind mount
  fs::create_directories(tree() / "game" / "saves");
  write_file(tree() / "game" / "data", "x");
  // saves becomes a bind mount of outside, on the same file system yet a different mount, which
  // remove_tree still treats as another file system.
  ASSERT_TRUE(
      run_captured({"mount", "--bind", outside().string(), (tree() / "game" / "saves").string()})
          .value()
          .succeeded());
  // Unmounting before any assertion can return keeps a failing test from leaving the bind mount in
  // the scratch folder.
  const auto result = remove_tree((tree() / "game").string());
  (void)run_captured({"umount", (tree() / "game" / "saves").string()});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            (tree() / "game" / "saves").string() + ": is on another file system");
  // An intact outside shows nothing was removed through the bind mount.
  expect_outside_intact();
}

TEST_F(RemoveTreeTest, RefusesAFolderThatIsItselfAMountPoint) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();  // root, to bind mount
  fs::create_directories(tree() / "game");
  ASSERT_TRUE(run_captured({"mount", "--bind", outside().string(), (tree() / "game").string()})
                  .value()
                  .succeeded());
  // Both calls reach remove_entry, which compares the folder's mount with its parent's before
  // emptying anything.
  const auto direct = remove_tree((tree() / "game").string());
  const auto beneath = remove_tree_beneath(tree().string(), "game");
  (void)run_captured({"umount", (tree() / "game").string()});
  for (const auto& result : {direct, beneath}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "is a mount point");
  }
  expect_outside_intact();
}

// --- reaching the entry from a root --------------------------------------------------------------

TEST_F(RemoveTreeTest, BeneathARootRemovesTheEntryAndKeepsItsParents) {
  fs::create_directories(tree() / "games" / "Foo" / "drive_c");
  write_file(tree() / "games" / "Foo" / "drive_c" / "game.exe", "MZ");
  // Empty components from the leading, doubled and trailing slashes are dropped, leaving
  // "games/Foo"; only Foo goes.
  ASSERT_TRUE(remove_tree_beneath(tree().string(), "/games//Foo/").has_value());
  EXPECT_THAT(contents_of(tree()), ElementsAre("games"));
}

TEST_F(RemoveTreeTest, BeneathARootFollowsNoLinkOnTheWay) {
  fs::create_directories(tree() / "games");
  fs::create_directory_symlink(outside(), tree() / "games" / "swapped");
  // "swapped/inner" lies in `outside` only when the link is followed.
  const auto through_link = remove_tree_beneath(tree().string(), "games/swapped/inner");
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error().message(),
            "Not a directory");  // O_NOFOLLOW | O_DIRECTORY on a link
  expect_outside_intact();

  // "", "/" and "." leave no components, and "games/../games" holds "..", so each is refused
  // before anything is opened.
  for (const char* refused : {"", "/", ".", "games/../games"}) {
    EXPECT_FALSE(remove_tree_beneath(tree().string(), refused).has_value()) << refused;
  }
  // Nothing was removed by the refused calls.
  EXPECT_TRUE(fs::exists(tree() / "games"));
}

}  // namespace
}  // namespace tarnwick::core

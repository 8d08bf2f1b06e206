/*
 * Tests path cleaning as plain text against a table, then resolution on real links in temporary
 * folders. resolve_path must follow links in the existing leading part and walk ".." after a link
 * instead of folding it. PathResolver must agree with resolve_path, and it is asked twice per path
 * so that remembered answers are checked too. Windows share detection comes last.
 */
#include "storage/path_spelling.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

TEST(PathSpellingTest, CleanPath) {
  struct Case {
    std::string path, cleaned;
  };
  // The rows pin the edges: "/" and all-slash text become empty, ".." above the root is dropped,
  // and a leading relative ".." is kept.
  const Case cases[] = {
      {"/a//b/./c/../", "/a/b"},
      {"../x", "../x"},
      {"/../x", "/x"},
      {"/.", "/"},
      {"/", ""},
      {"", ""},
      {"///", ""},
      {"a/../..", ".."},
      {"./a/", "a"},
      {"/a/b/../../..", "/"},
  };
  for (const auto& [path, cleaned] : cases) EXPECT_EQ(clean_path(path), cleaned) << path;
}

TEST(PathSpellingTest, ResolvePathFollowsLinksOfTheExistingPart) {
  const testing::TempFolder temp("resolve-path-test-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // The missing tail "not/yet" is appended to the resolved existing part, and the trailing slash
  // is dropped.
  EXPECT_EQ(resolve_path(core::DeadMounts(), (dir / "link/not/yet/").string()),
            (dir / "real/not/yet").string());
  // Traced: "link" gives dir/real, its ".." gives dir, and "link" again gives dir/real.
  EXPECT_EQ(resolve_path(core::DeadMounts(), (dir / "link/../link").string()),
            (dir / "real").string());
  // A relative path that does not exist is only cleaned.
  EXPECT_EQ(resolve_path(core::DeadMounts(), "relative/missing"), "relative/missing");
}

// Roots saved as "<dir>/lnk/.." name the link target's parent to the kernel.
TEST(PathSpellingTest, ResolvePathWalksLinksBeforeDotDot) {
  const testing::TempFolder temp("resolve-dotdot-test-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "elsewhere/deep");
  fs::create_directories(dir / "games");
  fs::create_directory_symlink(dir / "elsewhere/deep", dir / "games/lnk");
  // lnk points at elsewhere/deep, so its ".." is elsewhere rather than games.
  EXPECT_EQ(resolve_path(core::DeadMounts(), (dir / "games/lnk/..").string()),
            (dir / "elsewhere").string());
  EXPECT_EQ(clean_path((dir / "games/lnk/..").string()), (dir / "games").string())
      << "the text alone folds it";
}

TEST(PathSpellingTest, APathResolverAgreesWithResolvePath) {
  const testing::TempFolder temp("path-resolver-test-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "real/Foo");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_directory_symlink(dir / "real/Foo", dir / "real/FooLink");
  fs::create_symlink(dir / "nowhere", dir / "real/dangling");
  const core::DeadMounts nothing_dead;
  PathResolver resolver(nothing_dead);
  // The inputs cover a trailing slash, a link inside a link, a dangling link, a missing tail,
  // "..", ".", a relative path and the root.
  for (const fs::path& path :
       {dir / "link/Foo", dir / "link/Foo/", dir / "link/FooLink/x", dir / "real/dangling",
        dir / "link/missing/deeper", dir / "link/../real/Foo", dir / "link/./Foo",
        fs::path("relative/missing"), fs::path("/")}) {
    EXPECT_EQ(resolver.resolve(path.string()), resolve_path(core::DeadMounts(), path.string()))
        << path;
    EXPECT_EQ(resolver.resolve(path.string()), resolve_path(core::DeadMounts(), path.string()))
        << path << " remembered";
  }
}

TEST(PathSpellingTest, WindowsShares) {
  EXPECT_TRUE(is_windows_share("/mnt/Windows PC/Games/Foo"));
  EXPECT_TRUE(is_windows_share("/mnt/Windows\\ PC/Games"));
  // The match is on the exact text, so "MyWindows PC2" matches as a substring while the
  // lower-cased spelling below does not.
  EXPECT_TRUE(is_windows_share("/mnt/MyWindows PC2"));
  EXPECT_FALSE(is_windows_share("/mnt/windows pc/Games"));
}

}  // namespace
}  // namespace tarnwick::storage

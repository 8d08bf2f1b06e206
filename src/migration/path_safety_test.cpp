/*
 * Pins the text cleaning, link resolution and move-source refusals of path_safety with
 * table-driven cases.
 */
#include "migration/path_safety.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::migration {
namespace {

namespace fs = std::filesystem;

TEST(PathSafetyTest, CleanPath) {
  struct Case {
    std::string path, cleaned;
  };
  // Absolute paths drop ".." above the root ("/../x" gives "/x") while relative ones keep it
  // ("a/../.." gives ".."); only slashes give the empty text, but "/." and a path folded back to
  // the root give "/".
  const Case cases[] = {
      {"/a//b/./c/../", "/a/b"}, {"../x", "../x"}, {"/../x", "/x"},   {"/.", "/"},
      {"/", ""},                 {"", ""},         {"///", ""},       {"a/../..", ".."},
      {"./a/", "a"},             {"/a/b/../../..", "/"},
  };
  for (const auto& [path, cleaned] : cases) EXPECT_EQ(clean_path(path), cleaned) << path;
}

TEST(PathSafetyTest, ResolvePathFollowsLinksOfTheExistingPart) {
  fs::path dir = testing::make_temp_dir("resolve-path-test-");
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(resolve_path((dir / "link/not/yet/").string()), (dir / "real/not/yet").string());
  // The ".." is folded as text before links are followed, so it cancels "link" itself rather than
  // climbing from the link's target.
  EXPECT_EQ(resolve_path((dir / "link/../link").string()), (dir / "real").string());
  EXPECT_EQ(resolve_path("relative/missing"), "relative/missing");
  (void)testing::remove_tree(dir);
}

TEST(PathSafetyTest, WindowsShares) {
  EXPECT_TRUE(is_windows_share("/mnt/Windows PC/Games/Foo"));
  EXPECT_TRUE(is_windows_share("/mnt/Windows\\ PC/Games"));
  // The match is a case-sensitive substring, so text around "Windows PC" still counts and lower
  // case does not.
  EXPECT_TRUE(is_windows_share("/mnt/MyWindows PC2"));
  EXPECT_FALSE(is_windows_share("/mnt/windows pc/Games"));
}

TEST(PathSafetyTest, MigrationSourceRefusals) {
  testing::ScopedEnv env;
  env.set("HOME", "/home/player");
  const StorageRoots roots = {{"internal", "/home/player/Games/"}, {"sd", "/run/media/sd/Games"},
                              {"share", "/mnt/Windows PC/Games"}};
  struct Case {
    std::string folder;
    std::optional<std::string> reason;
  };
  // Order decides: the share folder lies under the "share" root yet is refused as a share, and
  // "Games2" is not inside "Games" although its text begins the same way.
  const Case cases[] = {
      {"///", "is the filesystem root"},
      {"/home/player", "is the home directory or one of its parents"},
      {"/home/", "is the home directory or one of its parents"},
      {"/mnt/Windows PC/Games/Foo", "is on a Windows PC share"},
      {"/home/player/Games/.", "is a storage location itself, not a game directory"},
      {"/run/media/sd/Games/", "is a storage location itself, not a game directory"},
      {"/srv/Foo", "is not inside any configured storage location"},
      {"/run/media/sd/Games2/Foo", "is not inside any configured storage location"},
      {"/home/player/Games/Foo", std::nullopt},
      {"/run/media/sd/Games/Bar/../Baz", std::nullopt},
  };
  for (const auto& [folder, reason] : cases) {
    EXPECT_EQ(check_migration_source(folder, roots), reason) << folder;
  }
  // Without HOME the home check is skipped rather than refusing everything.
  env.unset("HOME");
  EXPECT_EQ(check_migration_source("/home/player/Games/Foo", roots), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::migration

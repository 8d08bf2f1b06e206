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
  const Case cases[] = {
      {"/a//b/./c/../", "/a/b"}, {"../x", "../x"}, {"/../x", "/x"},   {"/.", "/"},
      {"/", ""},                 {"", ""},         {"///", ""},       {"a/../..", ".."},
      {"./a/", "a"},             {"/a/b/../../..", "/"},
  };
  for (const auto& [path, cleaned] : cases) EXPECT_EQ(clean_path(path), cleaned) << path;
}

TEST(PathSpellingTest, ResolvePathFollowsLinksOfTheExistingPart) {
  fs::path dir = testing::make_temp_dir("resolve-path-test-");
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(resolve_path((dir / "link/not/yet/").string()), (dir / "real/not/yet").string());
  EXPECT_EQ(resolve_path((dir / "link/../link").string()), (dir / "real").string());
  EXPECT_EQ(resolve_path("relative/missing"), "relative/missing");
  (void)testing::remove_tree(dir);
}

TEST(PathSpellingTest, WindowsShares) {
  EXPECT_TRUE(is_windows_share("/mnt/Windows PC/Games/Foo"));
  EXPECT_TRUE(is_windows_share("/mnt/Windows\\ PC/Games"));
  EXPECT_TRUE(is_windows_share("/mnt/MyWindows PC2"));
  EXPECT_FALSE(is_windows_share("/mnt/windows pc/Games"));
}

}  // namespace
}  // namespace tarnwick::storage

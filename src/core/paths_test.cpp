#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

TEST(PathsTest, JoinAddsOneSlash) {
  EXPECT_EQ(join_path("/steam/", "userdata"), "/steam/userdata");
  EXPECT_EQ(join_path("/steam", "userdata"), "/steam/userdata");
  EXPECT_EQ(join_path("", ".config"), ".config");
}

TEST(PathsTest, ParentAndTrailingSlashes) {
  EXPECT_EQ(strip_trailing_slashes("/mnt/sd//"), "/mnt/sd");
  EXPECT_EQ(strip_trailing_slashes("///"), "");
  EXPECT_EQ(parent_path("/a/b/"), "/a");
  EXPECT_EQ(parent_path("/a//b"), "/a");
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_EQ(parent_path("name"), "");
  EXPECT_EQ(parent_path("/"), std::nullopt);
  EXPECT_EQ(parent_path(""), std::nullopt);
}

TEST(PathsTest, NormalizeResolvesLinksOrStripsSlashes) {
  const testing::TempFolder temp("paths-test-");
  const std::filesystem::path& scratch = temp.path();
  std::filesystem::create_directories(scratch / "real");
  std::filesystem::create_directory_symlink(scratch / "real", scratch / "link");

  EXPECT_EQ(normalize_path((scratch / "link/").string()),
            std::filesystem::canonical(scratch / "real").string());
  EXPECT_EQ(normalize_path("/no/such/place//"), "/no/such/place");
  EXPECT_EQ(normalize_path("//"), "/");  // exists: canonical root
  EXPECT_EQ(normalize_path(""), std::nullopt);
  EXPECT_EQ(normalize_path(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::core

/*
 * Pins the path helpers down by example: joining adds exactly one slash, trailing slashes are
 * stripped, a parent ends before the last run of slashes, normalizing resolves symbolic links when
 * the path exists and otherwise only strips slashes, and only a real, empty folder counts as
 * empty.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  // A path made only of slashes strips to the empty string, not to the root.
  EXPECT_EQ(strip_trailing_slashes("///"), "");
  EXPECT_EQ(parent_path("/a/b/"), "/a");
  EXPECT_EQ(parent_path("/a//b"), "/a");
  EXPECT_EQ(parent_path("/a"), "/");
  // A bare name has an empty parent, while the root and the empty path have none at all (nullopt),
  // so a caller can tell the two apart.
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
  // A path that does not exist cannot be made canonical, so only its trailing slashes go.
  EXPECT_EQ(normalize_path("/no/such/place//"), "/no/such/place");
  EXPECT_EQ(normalize_path("//"), "/");  // exists: canonical root
  EXPECT_EQ(normalize_path(""), std::nullopt);
  EXPECT_EQ(normalize_path(std::nullopt), std::nullopt);
}

// Only a real folder with nothing in it may take a copy: a link to an empty folder leads
// somewhere else, and a hidden file is a file.
TEST(PathsTest, AnEmptyFolderHoldsNothingAndIsNoLink) {
  const testing::TempFolder temp("paths-test-");
  namespace fs = std::filesystem;
  fs::create_directories(temp.path() / "empty");
  fs::create_directories(temp.path() / "hidden");
  std::ofstream(temp.path() / "hidden/.save") << "1";
  fs::create_directory_symlink(temp.path() / "empty", temp.path() / "link");
  std::ofstream(temp.path() / "file") << "1";
  const std::pair<const char*, bool> cases[] = {
      {"empty", true}, {"hidden", false}, {"link", false}, {"file", false}, {"missing", false}};
  for (const auto& [name, empty] : cases) {
    EXPECT_EQ(is_empty_folder(DeadMounts(), (temp.path() / name).string()), empty) << name;
  }
}

}  // namespace
}  // namespace tarnwick::core

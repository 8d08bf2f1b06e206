/*
 * Pins the rules of the root lookups with table cases. root_contains respects component boundaries
 * and slash-only roots, and rebase_path moves only the folder and what lies in it. place_in_root
 * reports the cleaned root and the remainder, and root_of lets the longest root decide and keeps
 * the first on ties. A spelling function is applied to both the path and the roots.
 */
#include "storage/storage_roots.h"

#include <gtest/gtest.h>

namespace tarnwick::storage {
namespace {

// Identity spelling, so root_of compares paths exactly as written.
std::string as_written(std::string_view path) { return std::string(path); }

TEST(StorageRootsTest, RootContainsWholeComponentsOnly) {
  struct Case {
    std::string_view root;
    std::string_view path;
    bool contained;
  };
  // "//" behaves as "/", "/" holds no relative path, and "/run/media/sd" does not hold
  // "/run/media/sdcard".
  const Case cases[] = {
      {"/games", "/games", true},      {"/games", "/games/Foo", true},
      {"/games/", "/games/Foo", true}, {"/games", "/games2/Foo", false},
      {"/games", "/game", false},      {"/run/media/sd", "/run/media/sdcard/Foo", false},
      {"/", "/anything/at/all", true}, {"//", "/anything", true},
      {"/", "relative", false},        {"", "/games", false},
  };
  for (const auto& [root, path, contained] : cases) {
    EXPECT_EQ(root_contains(root, path), contained) << root << " / " << path;
  }
}

TEST(StorageRootsTest, RebasePathMovesTheFolderAndWhatLiesInIt) {
  struct Case {
    std::string_view path;
    std::optional<std::string> rebased;
  };
  // "/games" is the folder's parent, not inside it, so it gives nothing; "Foo Deluxe" shares a
  // prefix with "Foo" but not a component.
  const Case cases[] = {
      {"/games/Foo", "/sd/Foo"},         {"/games/Foo/", "/sd/Foo/"},
      {"/games/Foo/a/b", "/sd/Foo/a/b"}, {"/games/Foo2", std::nullopt},
      {"/games", std::nullopt},          {"/games/Foo Deluxe/x", std::nullopt},
  };
  for (const auto& [path, rebased] : cases) {
    EXPECT_EQ(rebase_path(path, "/games/Foo", "/sd/Foo"), rebased) << path;
  }
}

TEST(StorageRootsTest, PlaceInRootIsThePathBelowTheClosestRootCleaned) {
  const StorageRoots roots = {{"x", "/x/"}, {"games", "/x/games"}};
  struct Case {
    std::string_view path;
    std::optional<std::string> root;
    std::string below;
  };
  // The root "/x/" is reported cleaned as "/x"; "/x/other" falls to it because "/x/games" does not
  // hold it.
  const Case cases[] = {
      {"/x/games//Foo/./bar/", "/x/games", "Foo/bar"},
      {"/x/games", "/x/games", ""},
      {"/x/other", "/x", "other"},
      {"/y/games/Foo", std::nullopt, ""},
  };
  for (const auto& [path, root, below] : cases) {
    const auto place = place_in_root(path, roots);
    ASSERT_EQ(place.has_value(), root.has_value()) << path;
    if (!place) continue;
    EXPECT_EQ(place->root, *root) << path;
    EXPECT_EQ(place->below, below) << path;
  }
}

TEST(StorageRootsTest, LongestRootDecidesAndTiesKeepTheFirst) {
  const StorageRoots roots = {
      {"x", "/x"}, {"games", "/x/games"}, {"g1", "/g"}, {"g2", "/g/"}, {"two", "/x/games2"}};
  struct Case {
    std::string_view path;
    const char* key;
  };
  const Case cases[] = {
      {"/x/games/Bar", "games"},  // the inner root wins although listed second
      {"/x/games2/Bar", "two"},  {"/x/gamesBar", "x"},
      {"/g/Foo", "g1"},  // equally long once trailing slashes go: the first listed
      {"/elsewhere", nullptr},
  };
  for (const auto& [path, key] : cases) {
    const StorageRoot* root = root_of(path, roots, as_written);
    if (key == nullptr) {
      EXPECT_EQ(root, nullptr) << path;
    } else {
      ASSERT_NE(root, nullptr) << path;
      EXPECT_EQ(root->first, key) << path;
    }
  }
}

TEST(StorageRootsTest, BothSidesAreComparedAsSpelled) {
  const StorageRoots roots = {{"internal", "/var/home/u/Games"}};
  auto conventional = [](std::string_view path) {
    std::string text(path);
    // Drops the first four characters, "/var", so the root reads "/home/u/Games" and matches the
    // path. Were the root not spelled too, no root would be found.
    return text.starts_with("/var/home") ? text.substr(4) : text;
  };
  // Unary + turns the captureless lambda into the plain function pointer that PathSpelling needs.
  const StorageRoot* root = root_of("/home/u/Games/Foo", roots, +conventional);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->first, "internal");
}

}  // namespace
}  // namespace tarnwick::storage

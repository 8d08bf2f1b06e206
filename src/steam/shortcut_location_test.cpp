#include "steam/shortcut_location.h"

#include <gtest/gtest.h>

#include "steam/binary_vdf.h"
#include "support/sandbox.h"
#include "support/shortcuts_fixture.h"

namespace tarnwick::steam {
namespace {

using testing::lutris_launch_options;
using testing::shortcut_entry;
using testing::shortcuts_root;

class LocateLutrisShortcut : public ::testing::Test {
 protected:
  std::string steam_root() const { return (sandbox_.root() / "Steam").string(); }

  std::string write_user_file(const std::string& user, const std::string& bytes) {
    return sandbox_
        .write_file(sandbox_.root() / "Steam/userdata" / user / "config/shortcuts.vdf", bytes)
        .string();
  }

  testing::Sandbox sandbox_;
};

TEST_F(LocateLutrisShortcut, FindsTheUserWhoseFileStartsTheGame) {
  const VdfMap other_games =
      shortcuts_root({shortcut_entry(1, "Other", lutris_launch_options(70))});
  // Files the search must pass over: damaged, another user's games, no config, a stray file.
  write_user_file("111", encode_binary_vdf(other_games).substr(0, 30));
  write_user_file("222", encode_binary_vdf(other_games));
  sandbox_.write_file("Steam/userdata/444/remote/notes.txt", "x");
  sandbox_.write_file("Steam/userdata/ac/config/shortcuts.vdf/inner", "a folder, not a file");
  sandbox_.write_file("Steam/userdata/readme.txt", "x");
  const std::string path = write_user_file(
      "333",
      encode_binary_vdf(shortcuts_root({shortcut_entry(5, "Other", lutris_launch_options(70)),
                                        shortcut_entry(-1, "Game", lutris_launch_options(-7))})));

  const auto location = locate_lutris_shortcut(steam_root(), -7);
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->vdf_path, path);
  EXPECT_EQ(location->key, "1");
  EXPECT_EQ(location->app_id, 4294967295u);
}

TEST_F(LocateLutrisShortcut, FindsNothingWhereNoFileStartsTheGame) {
  EXPECT_FALSE(locate_lutris_shortcut(steam_root(), 7).has_value()) << "no userdata folder";
  write_user_file("222", encode_binary_vdf(
                             shortcuts_root({shortcut_entry(1, "A", lutris_launch_options(70))})));
  EXPECT_FALSE(locate_lutris_shortcut(steam_root(), 7).has_value());
}

}  // namespace
}  // namespace tarnwick::steam

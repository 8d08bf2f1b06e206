/*
 * Tests for finding the game's shortcuts in each user's shortcuts.vdf and for finding the
 * signed-in account's folder. A fixture builds a Steam root inside a sandbox, and each test writes
 * user files into it. The shortcut files are built with encode_binary_vdf, so the search reads the
 * same bytes the encoder makes. The loginusers.vdf test writes the text by hand.
 */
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

// Each test gets a fresh sandbox, so a userdata folder exists only where a test writes one.
class LocateLutrisShortcut : public ::testing::Test {
 protected:
  std::string steam_root() const { return (sandbox_.root() / "Steam").string(); }

  // Returns the written file's path, which is the vdf_path the search is expected to report.
  std::string write_user_file(const std::string& user, const std::string& bytes) {
    return sandbox_
        .write_file(sandbox_.root() / "Steam/userdata" / user / "config/shortcuts.vdf", bytes)
        .string();
  }

  testing::Sandbox sandbox_;
};

TEST_F(LocateLutrisShortcut, FindsEveryUserWhoseFileStartsTheGame) {
  const VdfMap other_games =
      shortcuts_root({shortcut_entry(1, "Other", lutris_launch_options(70))});
  // Files the search must pass over: damaged, another user's games, no config, a stray file.
  write_user_file("111", encode_binary_vdf(other_games).substr(0, 30));
  // User 222 has a readable file, but its only shortcut starts game 70, so it gives no match for
  // -7.
  write_user_file("222", encode_binary_vdf(other_games));
  // User 444 has no config/shortcuts.vdf, which the existence check turns away before any parse.
  sandbox_.write_file("Steam/userdata/444/remote/notes.txt", "x");
  // Here shortcuts.vdf is a folder, so it is not an existing file and is passed over.
  sandbox_.write_file("Steam/userdata/ac/config/shortcuts.vdf/inner", "a folder, not a file");
  // A plain file in userdata is still listed, but the path built under it does not exist.
  sandbox_.write_file("Steam/userdata/readme.txt", "x");
  // User 555 is written before user 333, so the expected order comes from sorting the paths and
  // not from write order.
  const std::string second = write_user_file(
      "555",
      encode_binary_vdf(shortcuts_root({shortcut_entry(9, "Game", lutris_launch_options(-7))})));
  const std::string first = write_user_file(
      "333",
      encode_binary_vdf(shortcuts_root({shortcut_entry(5, "Other", lutris_launch_options(70)),
                                        shortcut_entry(-1, "Game", lutris_launch_options(-7))})));

  // Both matches come out in path order, 333 before 555. The entry made with -1 is expected to
  // carry app id 4294967295, the same 32 bits read as unsigned.
  EXPECT_EQ(locate_lutris_shortcuts(steam_root(), -7),
            (std::vector<ShortcutLocation>{{first, "1", 4294967295u}, {second, "0", 9u}}));
  EXPECT_EQ(locate_in_shortcuts_file(second, -7), (ShortcutLocation{second, "0", 9u}));
  // The file holds no shortcut for game 70, so nothing is found.
  EXPECT_EQ(locate_in_shortcuts_file(second, 70), std::nullopt);
}

TEST_F(LocateLutrisShortcut, FindsNothingWhereNoFileStartsTheGame) {
  // With no userdata folder, the directory listing fails at once and the result is empty.
  EXPECT_TRUE(locate_lutris_shortcuts(steam_root(), 7).empty()) << "no userdata folder";
  write_user_file("222", encode_binary_vdf(
                             shortcuts_root({shortcut_entry(1, "A", lutris_launch_options(70))})));
  EXPECT_TRUE(locate_lutris_shortcuts(steam_root(), 7).empty());
}

// Steam's own loginusers.vdf: one block per account that signed in, keyed by its SteamID64.
TEST_F(LocateLutrisShortcut, SignedInUserIsTheMostRecentAccount) {
  // Without loginusers.vdf the read fails and nothing is returned.
  EXPECT_EQ(signed_in_user_folder(steam_root()), std::nullopt) << "no loginusers.vdf";
  // The first block has MostRecent "0", so only the second block can match.
  sandbox_.write_file("Steam/config/loginusers.vdf",
                      "\"users\"\n{\n"
                      "\t\"76561197960265729\"\n\t{\n\t\t\"AccountName\"\t\t\"first\"\n"
                      "\t\t\"MostRecent\"\t\t\"0\"\n\t}\n"
                      "\t\"76561198000000000\"\n\t{\n\t\t\"AccountName\"\t\t\"second\"\n"
                      "\t\t\"MostRecent\"\t\t\"1\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n}\n");
  // 76561198000000000 less kSteamIdBase 76561197960265728 gives 39734272.
  EXPECT_EQ(signed_in_user_folder(steam_root()), "39734272");
}

}  // namespace
}  // namespace tarnwick::steam

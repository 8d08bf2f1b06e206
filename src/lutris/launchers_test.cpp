/*
 * Tests the launcher lookup on files written into a sandbox folder. One test runs launches_game
 * over a table of entries and expected verdicts, one checks that find_game_launchers picks files
 * by name and Exec line across several folders, and one sets HOME to see which folders
 * launcher_folders reports with and without a user-dirs.dirs file.
 */
#include "lutris/launchers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;

/// A desktop entry as Lutris writes one, starting the game with `command`.
std::string lutris_launcher(const std::string& command) {
  // The blank first line and the keys after Exec make the reader scan every line rather than stop
  // at the header's first key.
  return "\n[Desktop Entry]\nType=Application\nName=Foo\nIcon=lutris_foo\nExec=" + command +
         "\nCategories=Game\nTryExec=lutris\n";
}

TEST(LaunchesGame, OnlyAnExecLineThatRunsTheGamesOwnId) {
  struct Case {
    std::string entry;
    bool launches;
  };
  // Native and Flatpak commands, a quoted URL and a named configuration must match; a longer or
  // shorter id, another program and the URL outside an Exec line must not.
  const Case cases[] = {
      {lutris_launcher("env LUTRIS_SKIP_INIT=1 lutris lutris:rungameid/12"), true},
      {lutris_launcher("env LUTRIS_SKIP_INIT=1 flatpak run net.lutris.Lutris lutris:rungameid/12"),
       true},
      {lutris_launcher("env LUTRIS_SKIP_INIT=1 lutris 'lutris:rungameid/12'"), true},
      {lutris_launcher("env LUTRIS_SKIP_INIT=1 lutris lutris:rungameid/12/Windowed"), true},
      {lutris_launcher("env LUTRIS_SKIP_INIT=1 lutris lutris:rungameid/123"), false},
      {lutris_launcher("env LUTRIS_SKIP_INIT=1 lutris lutris:rungameid/1"), false},
      {lutris_launcher("some-other-launcher --game=12"), false},
      {"[Desktop Entry]\nName=lutris:rungameid/12\n", false},
  };
  testing::Sandbox sandbox;
  for (const auto& [entry, launches] : cases) {
    const fs::path file = sandbox.write_file("net.lutris.foo-12.desktop", entry);
    EXPECT_EQ(launches_game(file.string(), 12), launches) << entry;
  }
  // A file that does not exist counts as no launcher, not as an error.
  EXPECT_FALSE(launches_game((sandbox.root() / "none.desktop").string(), 12));
}

TEST(GameLaunchers, FoundByNameInEachFolderWhenTheyRunTheGame) {
  testing::Sandbox sandbox;
  const fs::path menu = sandbox.root() / "applications";
  const fs::path desktop = sandbox.root() / "Desktop";
  const fs::path other = sandbox.root() / "elsewhere";
  sandbox.write_file(menu / "net.lutris.foo-12.desktop",
                     lutris_launcher("lutris lutris:rungameid/12"));
  sandbox.write_file(desktop / "net.lutris.foo-12.desktop",
                     lutris_launcher("lutris lutris:rungameid/12"));
  // The same name, but changed by hand to start another game: not the game's any more.
  sandbox.write_file(other / "net.lutris.foo-12.desktop",
                     lutris_launcher("lutris lutris:rungameid/9"));
  // Game 120's launcher has another name than foo-12's, so a lookup for id 12 never reads it.
  sandbox.write_file(menu / "net.lutris.foo-120.desktop",
                     lutris_launcher("lutris lutris:rungameid/120"));

  // The folders are given as menu, other, desktop; the result keeps that order and drops the other
  // folder's file, whose Exec runs id 9.
  EXPECT_EQ(find_game_launchers({menu, other, desktop}, "foo", 12),
            (std::vector<std::string>{(menu / "net.lutris.foo-12.desktop").string(),
                                      (desktop / "net.lutris.foo-12.desktop").string()}));
  // A slug holding "/" finds nothing, even though the folder holds a launcher for id 12.
  EXPECT_TRUE(find_game_launchers({menu}, "../applications/net.lutris.foo", 12).empty());
}

TEST(GameLaunchers, FoldersOfTheInstallationAndTheDesktopUserDirsNames) {
  testing::Sandbox sandbox;
  testing::ScopedEnv env;
  const std::string home = (sandbox.root() / "home").string();
  env.set("HOME", home);
  // With no user-dirs.dirs written yet the desktop falls back to ~/Desktop, and a native
  // installation adds no host menu folder.
  LutrisInstallation native{.data_dir = home + "/.local/share",
                            .user_config_dir = home + "/.config"};
  EXPECT_EQ(launcher_folders(native),
            (std::vector<std::string>{home + "/.local/share/applications", home + "/Desktop"}));

  // The comment line is skipped and $HOME in the value becomes the sandbox home.
  sandbox.write_file(home + "/.config/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  // The Flatpak data folder comes first, then the host ~/.local/share/applications, then the
  // desktop user-dirs.dirs names.
  LutrisInstallation flatpak{.data_dir = home + "/.var/app/net.lutris.Lutris/data",
                             .flatpak = true,
                             .user_config_dir = home + "/.config"};
  EXPECT_EQ(
      launcher_folders(flatpak),
      (std::vector<std::string>{home + "/.var/app/net.lutris.Lutris/data/applications",
                                home + "/.local/share/applications", home + "/Schreibtisch"}));
}

}  // namespace
}  // namespace tarnwick::lutris

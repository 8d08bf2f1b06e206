/*
 * Tests find_lutris_installation against folder layouts made under a temporary HOME: which pga.db
 * wins, where game files and the path cache are placed, when the Flatpak flag is set, how XDG
 * variables are trimmed and used, and how LUTRIS_DB and LUTRIS_CONFIG override the rest. The
 * fixture clears each variable the lookup reads, so the host's own settings cannot change the
 * results.
 */
#include "lutris/installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;

/// Makes each path below `base`: a name ending in ".db" a file, any other a folder.
void make_below(const fs::path& base, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const fs::path made = base / path;
    // A .db path needs only its parent folder made; the file is then created empty, as only its
    // existence is checked.
    fs::create_directories(path.ends_with(".db") ? made.parent_path() : made);
    if (path.ends_with(".db")) std::ofstream(made) << "";
  }
}

class LutrisInstallationTest : public ::testing::Test {
 protected:
  // Every variable the lookup reads is cleared, so each test sees only what it sets.
  void SetUp() override {
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LUTRIS_DB", "LUTRIS_CONFIG"}) {
      env_.unset(name);
    }
    env_.set("HOME", home().string());
  }

  fs::path home() const { return home_.path(); }

  void make(const std::vector<std::string>& paths) const { make_below(home(), paths); }

  testing::ScopedEnv env_;
  testing::TempFolder home_{"lutris-installation-test-"};
};

// Each layout gets a fresh HOME, since make_below only adds and an earlier case's pga.db would
// otherwise still be found.
TEST_F(LutrisInstallationTest, EachLayoutPlayersHave) {
  const std::string flatpak = ".var/app/net.lutris.Lutris";
  struct Case {
    std::string layout;
    std::vector<std::string> made;
    std::string db;
    std::string games;
    std::string cache;
  };
  const Case cases[] = {
      {"nothing installed",
       {},
       ".local/share/lutris/pga.db",
       ".local/share/lutris/games",
       ".cache/lutris/game-paths.json"},
      {"an older Lutris: game files in the configuration folder",
       {".local/share/lutris/pga.db", ".config/lutris/games"},
       ".local/share/lutris/pga.db",
       ".config/lutris/games",
       ".cache/lutris/game-paths.json"},
      {"a current Lutris: everything in the data folder",
       {".local/share/lutris/pga.db", ".local/share/lutris/games"},
       ".local/share/lutris/pga.db",
       ".local/share/lutris/games",
       ".cache/lutris/game-paths.json"},
      {"the Flatpak",
       {flatpak + "/data/lutris/pga.db", flatpak + "/data/lutris/games"},
       flatpak + "/data/lutris/pga.db",
       flatpak + "/data/lutris/games",
       flatpak + "/cache/lutris/game-paths.json"},
      {"the Flatpak of an older Lutris",
       {flatpak + "/data/lutris/pga.db", flatpak + "/config/lutris/games", ".config/lutris/games"},
       flatpak + "/data/lutris/pga.db",
       flatpak + "/config/lutris/games",
       flatpak + "/cache/lutris/game-paths.json"},
      {"native and Flatpak: the native one",
       {".local/share/lutris/pga.db", flatpak + "/data/lutris/pga.db"},
       ".local/share/lutris/pga.db",
       ".local/share/lutris/games",
       ".cache/lutris/game-paths.json"},
  };
  for (const Case& test : cases) {
    testing::TempFolder fresh("lutris-installation-layout-");
    env_.set("HOME", fresh.path().string());
    make_below(fresh.path(), test.made);
    const LutrisInstallation found = find_lutris_installation();
    EXPECT_EQ(found.db_path, (fresh.path() / test.db).string()) << test.layout;
    EXPECT_EQ(found.games_dir, (fresh.path() / test.games).string()) << test.layout;
    EXPECT_EQ(found.path_cache, (fresh.path() / test.cache).string()) << test.layout;
    // The Flatpak flag is expected exactly when the chosen pga.db lies under the Flatpak home.
    EXPECT_EQ(found.flatpak, test.db.starts_with(flatpak)) << test.layout;
  }
}

// XDG_DATA_HOME is used only once it holds lutris/pga.db, otherwise the home default wins; the
// cache folder is used without any check, and data_dir is the trimmed variable.
TEST_F(LutrisInstallationTest, XdgFoldersAreTrimmedAndTakenWhereLutrisIsThere) {
  const fs::path xdg = home() / "xdg";
  env_.set("XDG_DATA_HOME", " " + (xdg / "data").string() + " ");
  env_.set("XDG_CONFIG_HOME", (xdg / "config").string() + "\t");
  env_.set("XDG_CACHE_HOME", (xdg / "cache").string());
  make({".local/share/lutris/pga.db"});
  EXPECT_EQ(find_lutris_installation().db_path, (home() / ".local/share/lutris/pga.db").string())
      << "no pga.db in XDG_DATA_HOME";

  make({"xdg/data/lutris/pga.db", "xdg/config/lutris/games"});
  const LutrisInstallation found = find_lutris_installation();
  EXPECT_EQ(found.db_path, (xdg / "data/lutris/pga.db").string());
  EXPECT_EQ(found.games_dir, (xdg / "config/lutris/games").string());
  EXPECT_EQ(found.path_cache, (xdg / "cache/lutris/game-paths.json").string());
  EXPECT_EQ(found.data_dir, (xdg / "data").string());
}

// LUTRIS_DB is taken as set, trailing space kept; LUTRIS_CONFIG of blanks including U+3000 counts
// as unset, so the game files fall back to the Flatpak data folder, where the only pga.db is.
TEST_F(LutrisInstallationTest, ExplicitVariablesWinUntrimmedAndBlankOnesAreIgnored) {
  make({".var/app/net.lutris.Lutris/data/lutris/pga.db"});
  env_.set("LUTRIS_DB", "/db/pga.db ");
  env_.set("LUTRIS_CONFIG", " \t\u3000");
  const LutrisInstallation found = find_lutris_installation();
  EXPECT_EQ(found.db_path, "/db/pga.db ");
  EXPECT_EQ(found.games_dir, (home() / ".var/app/net.lutris.Lutris/data/lutris/games").string());
}

}  // namespace
}  // namespace tarnwick::lutris

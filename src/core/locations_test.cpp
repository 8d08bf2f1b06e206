/*
 * Tests the location functions against a controlled environment. Each test starts with the
 * location variables unset and HOME at a fixed path, and ScopedEnv restores the originals
 * afterwards. A scratch folder stands in as a real home wherever a test needs folders and links on
 * disk.
 */
#include "core/locations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

/// Clears the location variables for each test and restores them afterwards.
class LocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "LUTRIS_DB", "LUTRIS_CONFIG", "STEAM_ROOT"}) {
      // Unset rather than emptied, so every test sees the fallbacks unless it sets a variable
      // itself.
      env_.unset(name);
    }
    env_.set("HOME", "/home/player");
  }

  void set(const char* name, const std::string& value) { env_.set(name, value); }

  testing::ScopedEnv env_;
  testing::TempFolder scratch_{"locations-test-"};
};

// Nothing exists under /home/player here, so every result is the plain fallback under that home.
TEST_F(LocationsTest, FallbacksUnderHome) {
  EXPECT_EQ(home_dir(), "/home/player");
  EXPECT_EQ(storage_config_dir(), "/home/player/.config/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), "/home/player/.config/tarnwick-helper");
  EXPECT_EQ(steam_root(), "/home/player/.local/share/Steam");
}

TEST_F(LocationsTest, ExplicitSteamRootIsUsedUntrimmedButABlankOneIgnored) {
  set("STEAM_ROOT", "/steam/");
  EXPECT_EQ(steam_root(), "/steam/");
  set("STEAM_ROOT", " \t\u3000");
  // A value made only of blank characters counts as unset, so the default under home comes back.
  EXPECT_EQ(steam_root(), "/home/player/.local/share/Steam");
}

TEST_F(LocationsTest, SteamIsFoundWhereItsInstallationKeepsIt) {
  namespace fs = std::filesystem;
  const fs::path home = scratch_.path();
  set("HOME", home.string());
  const fs::path native = home / ".local/share/Steam";
  const fs::path debian = home / ".steam/debian-installation";
  const fs::path flatpak = home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  // Folders are created from the lowest priority to the highest, so each new one must take over
  // from those made before it.
  EXPECT_EQ(steam_root(), native.string()) << "nothing installed: the default";

  fs::create_directories(flatpak);
  // With nothing else present, the .var/app folder is found.
  EXPECT_EQ(steam_root(), flatpak.string());
  fs::create_directories(debian);
  // A link in ~/.steam outranks the .var/app folder, and the link's canonical target is returned,
  // not the link.
  fs::create_symlink(debian, home / ".steam/steam");
  EXPECT_EQ(steam_root(), debian.string()) << "through ~/.steam/steam";
  // A relative link to the other link still resolves to the same final folder.
  fs::create_symlink("steam", home / ".steam/root");
  EXPECT_EQ(steam_root(), debian.string()) << "through ~/.steam/root, a link to the link";
  fs::create_directories(native);
  // Once the native folder exists, it wins over every link.
  EXPECT_EQ(steam_root(), native.string());
}

TEST_F(LocationsTest, ConfigHomeIsUsedUntrimmed) {
  set("XDG_CONFIG_HOME", scratch_.path().string() + "\t");
  // The config folder takes the value untrimmed; only an absolute value serves the size cache.
  EXPECT_EQ(storage_config_dir(), scratch_.path().string() + "\t/tarnwick-helper");
  // The size cache accepts the value because it begins with a slash, and keeps the tab as well.
  EXPECT_EQ(size_cache_dir(), scratch_.path().string() + "\t/tarnwick-helper");
}

TEST_F(LocationsTest, RelativeOrInvalidConfigHome) {
  set("XDG_CONFIG_HOME", "rel");
  EXPECT_EQ(storage_config_dir(), "rel/tarnwick-helper");
  // The relative value is taken for storage but refused for the size cache, which falls back under
  // home.
  EXPECT_EQ(size_cache_dir(), "/home/player/.config/tarnwick-helper");

  set("XDG_CONFIG_HOME", "/cfg\xFF");
  // non_blank_env does not accept this value with its stray high byte, so storage falls back under
  // home; the size cache reads the raw value and keeps it because it begins with a slash.
  EXPECT_EQ(storage_config_dir(), "/home/player/.config/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), "/cfg\xFF/tarnwick-helper");
}

TEST_F(LocationsTest, EmptyHomeFallsBackToUserDatabase) {
  set("HOME", "");
  auto home = home_dir();
  ASSERT_TRUE(home);  // the test user has an entry
  EXPECT_FALSE(home->empty());
  // steam_root builds on the same home that the user database gave.
  EXPECT_EQ(steam_root(), *home + "/.local/share/Steam");
}

}  // namespace
}  // namespace tarnwick::core

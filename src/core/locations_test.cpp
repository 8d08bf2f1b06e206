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
      env_.unset(name);
    }
    env_.set("HOME", "/home/player");
  }

  void set(const char* name, const std::string& value) { env_.set(name, value); }

  testing::ScopedEnv env_;
  testing::TempFolder scratch_{"locations-test-"};
};

TEST_F(LocationsTest, FallbacksUnderHome) {
  EXPECT_EQ(home_dir(), "/home/player");
  EXPECT_EQ(storage_config_dir(), "/home/player/.config/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), "/home/player/.config/tarnwick-helper");
  EXPECT_EQ(lutris_db_path(), "/home/player/.local/share/lutris/pga.db");
  EXPECT_EQ(lutris_games_dir(), "/home/player/.config/lutris/games");
  EXPECT_EQ(steam_root(), "/home/player/.local/share/Steam");
}

TEST_F(LocationsTest, ExplicitVariablesAreUsedUntrimmedButBlankOnesIgnored) {
  set("LUTRIS_DB", "/db/pga.db ");
  set("LUTRIS_CONFIG", " /games");
  set("STEAM_ROOT", "/steam/");
  EXPECT_EQ(lutris_db_path(), "/db/pga.db ");
  EXPECT_EQ(lutris_games_dir(), " /games");
  EXPECT_EQ(steam_root(), "/steam/");

  set("LUTRIS_DB", " \t\u3000");
  set("STEAM_ROOT", "");
  EXPECT_EQ(lutris_db_path(), "/home/player/.local/share/lutris/pga.db");
  EXPECT_EQ(steam_root(), "/home/player/.local/share/Steam");
}

TEST_F(LocationsTest, XdgFallbacksNeedExistingFilesAndAreTrimmed) {
  set("XDG_DATA_HOME", " " + scratch_.path().string() + " ");
  set("XDG_CONFIG_HOME", scratch_.path().string() + "\t");
  EXPECT_EQ(lutris_db_path(), "/home/player/.local/share/lutris/pga.db");
  EXPECT_EQ(lutris_games_dir(), "/home/player/.config/lutris/games");

  std::filesystem::create_directories(scratch_.path() / "lutris/games");
  std::FILE* db = std::fopen((scratch_.path() / "lutris/pga.db").c_str(), "w");
  std::fclose(db);
  EXPECT_EQ(lutris_db_path(), (scratch_.path() / "lutris/pga.db").string());
  EXPECT_EQ(lutris_games_dir(), (scratch_.path() / "lutris/games").string());
  // The config folder takes the value untrimmed; only an absolute value serves the size cache.
  EXPECT_EQ(storage_config_dir(), scratch_.path().string() + "\t/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), scratch_.path().string() + "\t/tarnwick-helper");
}

TEST_F(LocationsTest, RelativeOrInvalidConfigHome) {
  set("XDG_CONFIG_HOME", "rel");
  EXPECT_EQ(storage_config_dir(), "rel/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), "/home/player/.config/tarnwick-helper");

  set("XDG_CONFIG_HOME", "/cfg\xFF");
  EXPECT_EQ(storage_config_dir(), "/home/player/.config/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), "/cfg\xFF/tarnwick-helper");
}

TEST_F(LocationsTest, EmptyHomeFallsBackToUserDatabase) {
  set("HOME", "");
  auto home = home_dir();
  ASSERT_TRUE(home);  // the test user has an entry
  EXPECT_FALSE(home->empty());
  EXPECT_EQ(steam_root(), *home + "/.local/share/Steam");
}

}  // namespace
}  // namespace tarnwick::core

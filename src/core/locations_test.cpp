#include "core/locations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace tarnwick::core {
namespace {

/// Sets the variables a test names and restores the whole set afterwards.
class LocationsTest : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                               "LUTRIS_DB", "LUTRIS_CONFIG", "STEAM_ROOT"};

  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    scratch_ = std::filesystem::temp_directory_path() /
               ("locations-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch_);
    ::setenv("HOME", "/home/player", 1);
  }

  void TearDown() override {
    std::filesystem::remove_all(scratch_);
    for (const char* name : kVariables) {
      auto saved = saved_.find(name);
      if (saved == saved_.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, saved->second.c_str(), 1);
      }
    }
  }

  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

  std::filesystem::path scratch_;

 private:
  std::map<std::string, std::string> saved_;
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
  set("XDG_DATA_HOME", " " + scratch_.string() + " ");
  set("XDG_CONFIG_HOME", scratch_.string() + "\t");
  EXPECT_EQ(lutris_db_path(), "/home/player/.local/share/lutris/pga.db");
  EXPECT_EQ(lutris_games_dir(), "/home/player/.config/lutris/games");

  std::filesystem::create_directories(scratch_ / "lutris/games");
  std::FILE* db = std::fopen((scratch_ / "lutris/pga.db").c_str(), "w");
  std::fclose(db);
  EXPECT_EQ(lutris_db_path(), (scratch_ / "lutris/pga.db").string());
  EXPECT_EQ(lutris_games_dir(), (scratch_ / "lutris/games").string());
  // The config folder takes the value untrimmed; only an absolute value serves the size cache.
  EXPECT_EQ(storage_config_dir(), scratch_.string() + "\t/tarnwick-helper");
  EXPECT_EQ(size_cache_dir(), scratch_.string() + "\t/tarnwick-helper");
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

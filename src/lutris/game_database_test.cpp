/*
 * Tests the reading, moving and deleting code of the games database against a LutrisLibrary
 * fixture in a fresh temporary folder. It covers which rows are read and in what order, NULL
 * values, values of other types read as text, foreign schemas, reads that neither create nor
 * change the database, a lock held past the busy timeout, and directory moves that match whole
 * path components. The helper `directories` reads the directory column back after a move.
 */
#include "lutris/game_database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lutris/sqlite_database.h"
#include "support/lutris_library.h"
#include "support/temp_dir.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;
using testing::GameRow;

class GameDatabaseTest : public ::testing::Test {
 protected:
  // Each load shares the fixture's single VolumeHealth.
  std::vector<LutrisGame> load() {
    return load_lutris_games(health_, library_.db_path().string(), library_.games_dir().string());
  }

  testing::TempFolder dir_{"game-database-test-"};
  testing::LutrisLibrary library_{dir_.path() / "pga.db", dir_.path() / "games"};
  storage::VolumeHealth health_;
};

TEST_F(GameDatabaseTest, InstalledGamesInRowOrderWithTheirGameFiles) {
  // The only row with a game file, so the only one with exe and prefix.
  library_.add_game_with_file({.name = "Foo",
                               .slug = "foo",
                               .runner = "wine",
                               .directory = "/games/Foo",
                               .configpath = "foo-1"},
                              "/games/Foo/foo.exe", "/games/pfx/foo");
  // installed = 0 is left out by the installed-only query, so four rows give three games.
  library_.add_game({.name = "Not installed", .slug = "gone", .runner = "wine", .installed = 0});
  // configpath "absent" points at a game file that does not exist, so exe stays absent.
  library_.add_game(
      {.name = "Steam game", .slug = "foo", .runner = "steam", .configpath = "absent"});
  // An empty configpath reads no game file; the slug is never set, so it is stored as NULL.
  library_.add_game({.name = "No slug", .runner = "linux", .configpath = ""});

  auto games = load();
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].name, "Foo");
  EXPECT_EQ(games[0].directory, "/games/Foo");
  EXPECT_EQ(games[0].exe, "/games/Foo/foo.exe");
  EXPECT_EQ(games[0].prefix, "/games/pfx/foo");
  EXPECT_EQ(games[1].slug, "foo");  // same slug twice: both, in table order
  EXPECT_EQ(games[1].runner, "steam");
  EXPECT_EQ(games[1].exe, std::nullopt);   // its game file is missing
  EXPECT_EQ(games[2].slug, std::nullopt);  // NULL is absent, not empty
  EXPECT_EQ(games[2].directory, std::nullopt);
}

// Untyped columns keep what was inserted, and reading turns it into text: 2.0 reads "2", 1e20
// reads its full digits, a blob name reads as absent, and an invalid byte becomes U+FFFD.
TEST_F(GameDatabaseTest, ValuesOfOtherTypesBecomeText) {
  // Lutris's TEXT columns turn numbers into text on the way in; columns without a declared
  // type (an older or foreign schema) keep them as they are.
  library_.execute(
      "DROP TABLE games;"
      "CREATE TABLE games (id INTEGER PRIMARY KEY, name, slug, runner, directory, configpath, "
      "installed);"
      "INSERT INTO games (name, slug, runner, directory, installed) VALUES "
      "(1942, 2.0, 0.5, -7, 1), (X'00FF', 'blob', 1e20, 'bad \xFF text', 1)");
  auto games = load();
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].name, "1942");
  EXPECT_EQ(games[0].slug, "2");
  EXPECT_EQ(games[0].runner, "0.5");
  EXPECT_EQ(games[0].directory, "-7");
  EXPECT_EQ(games[1].name, std::nullopt);
  EXPECT_EQ(games[1].runner, "100000000000000000000");
  EXPECT_EQ(games[1].directory, "bad \uFFFD text");
}

// Without a configpath column the SELECT cannot be prepared, and load returns no games because
// for_each discards the error.
TEST_F(GameDatabaseTest, ForeignSchemaGivesNoGames) {
  library_.add_game({.name = "Foo", .slug = "foo", .runner = "wine"});
  library_.execute("ALTER TABLE games DROP COLUMN configpath");
  EXPECT_TRUE(load().empty());
}

TEST_F(GameDatabaseTest, DatabaseIsNeverCreatedOrChanged) {
  library_.add_game({.name = "Foo", .slug = "foo", .runner = "wine"});
  // The file's write time is compared after a read to show the read-only open changed nothing.
  auto before = fs::last_write_time(library_.db_path());
  EXPECT_EQ(load().size(), 1u);
  EXPECT_EQ(fs::last_write_time(library_.db_path()), before);

  EXPECT_TRUE(load_lutris_games(health_, (dir_.path() / "absent.db").string(), "").empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "absent.db"));
  // A folder and, below, a plain text file with a .db name both give no games.
  EXPECT_TRUE(load_lutris_games(health_, dir_.path().string(), "").empty());  // a folder
  fs::path not_a_database = dir_.path() / "games" / "notes.db";
  // A game file is written and renamed so that a file that is not SQLite sits at a .db path.
  library_.write_game_file("notes", "this is not SQLite");
  fs::rename(dir_.path() / "games" / "notes.yml", not_a_database);
  EXPECT_TRUE(load_lutris_games(health_, not_a_database.string(), "").empty());
}

TEST_F(GameDatabaseTest, DatabaseLockedPastTheBusyTimeoutGivesNoGames) {
  library_.add_game({.name = "Foo", .slug = "foo", .runner = "wine"});
  // The lock stays held while load runs, so stepping fails past the busy timeout and no rows are
  // kept.
  auto lock = library_.lock();
  EXPECT_TRUE(load().empty());
}

/// The directory column of every row, in row order ("NULL" for NULL).
std::vector<std::string> directories(const std::string& db_path) {
  std::vector<std::string> found;
  auto database = SqliteDatabase::open_read_only(db_path);
  // Ordered by id so the list follows insertion order for comparison.
  auto rows = database->prepare("SELECT directory FROM games ORDER BY id");
  while (rows->step() == SqliteStatement::Step::row)
    found.push_back(rows->text(0).value_or("NULL"));
  return found;
}

// The trailing slash in "/games/Foo/" is cleaned before rebasing; "Foo2", "Foo Deluxe" and "Fo"
// differ in their last component and stay, "/other/games/Foo" does not start with the old folder,
// and the NULL row stays NULL.
TEST_F(GameDatabaseTest, AMoveRebasesTheDirectoriesOfTheFolderAndBelowOnly) {
  for (const char* directory : {"/games/Foo", "/games/Foo/", "/games/Foo/sub dir", "/games/Foo2",
                                "/games/Foo Deluxe", "/other/games/Foo", "/games/Fo"}) {
    library_.add_game({.name = "Game", .slug = "game", .runner = "wine", .directory = directory});
  }
  library_.add_game({.name = "No folder", .slug = "none", .runner = "linux"});

  ASSERT_TRUE(move_game_directories(library_.db_path().string(), "/games/Foo", "/sd/Games/Foo"));
  EXPECT_EQ(directories(library_.db_path().string()),
            (std::vector<std::string>{"/sd/Games/Foo", "/sd/Games/Foo", "/sd/Games/Foo/sub dir",
                                      "/games/Foo2", "/games/Foo Deluxe", "/other/games/Foo",
                                      "/games/Fo", "NULL"}));
}

TEST_F(GameDatabaseTest, AMoveFailsNamingTheDatabaseWhileLutrisHoldsItAndChangesNothing) {
  library_.add_game({.name = "Foo", .slug = "foo", .runner = "wine", .directory = "/games/Foo"});
  {
    // While this write lock is held, BEGIN IMMEDIATE fails after the busy timeout with "database
    // is locked".
    auto lock = library_.write_lock();
    auto moved = move_game_directories(library_.db_path().string(), "/games/Foo", "/sd/Foo");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(), "Could not update Lutris database " +
                                           library_.db_path().string() + ": database is locked");
  }
  // Read after the block has released the lock: the row still holds its old value.
  EXPECT_EQ(directories(library_.db_path().string()), std::vector<std::string>{"/games/Foo"});
  EXPECT_TRUE(move_game_directories((dir_.path() / "none.db").string(), "/games/Foo", "/sd/Foo"))
      << "no database, nothing to point elsewhere";
}

}  // namespace
}  // namespace tarnwick::lutris

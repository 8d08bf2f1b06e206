// The Lutris library builder: what it writes is what Lutris itself would have written.

#include "support/lutris_library.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

using Row = std::vector<std::optional<std::string>>;

// Keeps the rows read before a failure alongside the failing status, so a caller sees both.
struct QueryResult {
  int status = SQLITE_OK;  ///< the first failure's code, else SQLITE_OK
  std::vector<Row> rows;
};

// Reads through a read-only connection of its own, as the program does; NULL stays absent.
QueryResult query(const fs::path& db_path, const std::string& sql) {
  QueryResult result;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  // Each step runs only if the previous one left status at SQLITE_OK, so the first failure's code
  // is what gets returned.
  result.status = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (result.status == SQLITE_OK) {
    result.status = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  }
  // Each step adds one row. SQLITE_DONE ends the loop as success; any other code, such as
  // SQLITE_BUSY while a lock is held, ends it and becomes the status.
  while (result.status == SQLITE_OK) {
    const int step = sqlite3_step(statement);
    if (step != SQLITE_ROW) {
      result.status = step == SQLITE_DONE ? SQLITE_OK : step;
      break;
    }
    Row& row = result.rows.emplace_back();
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const auto* text = sqlite3_column_text(statement, column);
      // SQL NULL comes back as a null pointer and is stored as an empty optional; every other
      // value is stored as its text.
      if (text == nullptr) {
        row.emplace_back();
      } else {
        row.emplace_back(reinterpret_cast<const char*>(text));
      }
    }
  }
  // Runs on every path. Both calls accept null handles, so a failed open or prepare is still
  // cleaned up.
  sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return result;
}

std::vector<Row> rows_of(const fs::path& db_path, const std::string& sql) {
  auto result = query(db_path, sql);
  // Records a non-fatal failure with SQLite's message and the SQL text, and still returns whatever
  // rows were read.
  EXPECT_EQ(result.status, SQLITE_OK) << sqlite3_errstr(result.status) << " in " << sql;
  return result.rows;
}

TEST(LutrisLibrary, CreatesLutrisTablesAndFoldersAtTheSandboxDefaults) {
  const Sandbox sandbox;
  const LutrisLibrary library(sandbox);
  EXPECT_EQ(library.db_path(), sandbox.data_dir() / "lutris/pga.db");
  EXPECT_EQ(library.games_dir(), sandbox.config_dir() / "lutris/games");
  EXPECT_TRUE(fs::is_directory(library.games_dir()));
  // Three tables, plus the index SQLite creates automatically for a uniqueness constraint on
  // categories.
  EXPECT_EQ(
      rows_of(library.db_path(), "SELECT name FROM sqlite_master ORDER BY name"),
      (std::vector<Row>{
          {"categories"}, {"games"}, {"games_categories"}, {"sqlite_autoindex_categories_1"}}));
  const auto columns = rows_of(library.db_path(), "SELECT name FROM pragma_table_info('games')");
  // Pins the games table to 22 columns, with executable at index 7 and configpath at index 14.
  ASSERT_EQ(columns.size(), 22U);
  EXPECT_EQ(columns[7], Row{"executable"});
  EXPECT_EQ(columns[14], Row{"configpath"});
}

TEST(LutrisLibrary, RefusesADatabaseThatExistsAlready) {
  const Sandbox sandbox;
  const LutrisLibrary first(sandbox.root() / "deep/er/pga.db", sandbox.root() / "games");
  EXPECT_THROW(LutrisLibrary(first.db_path(), first.games_dir()), std::runtime_error);
}

TEST(LutrisLibrary, StoresRowsWithNullForAbsentValuesAndReturnsTheirIds) {
  const Sandbox sandbox;
  LutrisLibrary library(sandbox);
  const auto full = library.add_game({.name = "Game 'One'",
                                      .slug = "game-one",
                                      .runner = "wine",
                                      .directory = "/games/one",
                                      .configpath = "game-one-1"});
  // Fields left out of the initializer are stored as NULL. The full row, which did not name
  // installed, reads back "1".
  const auto bare = library.add_game({.installed = 0});
  EXPECT_NE(full, bare);
  EXPECT_EQ(
      rows_of(library.db_path(),
              "SELECT id, name, slug, runner, directory, configpath, installed FROM games "
              "ORDER BY id"),
      (std::vector<Row>{
          {std::to_string(full), "Game 'One'", "game-one", "wine", "/games/one", "game-one-1", "1"},
          {std::to_string(bare), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           std::nullopt, "0"},
      }));
}

TEST(LutrisLibrary, WritesGameFilesInLutrisShapeOrAsGiven) {
  const Sandbox sandbox;
  LutrisLibrary library(sandbox);
  library.add_game_with_file({.slug = "one", .configpath = "one-1"}, "/g/One/one.exe", "/p/one");
  // The file is named after configpath ("one-1"), not after the slug.
  EXPECT_EQ(read_file(library.games_dir() / "one-1.yml"),
            "game:\n  exe: /g/One/one.exe\n  prefix: /p/one\nsystem: {}\nwine:\n"
            "  version: lutris-7\n");
  EXPECT_EQ(rows_of(library.db_path(), "SELECT configpath FROM games"),
            std::vector<Row>{{"one-1"}});

  // Writes the text exactly as given, even YAML that does not parse, and returns the file's path.
  EXPECT_EQ(library.write_game_file("odd", "game: [\n"), library.games_dir() / "odd.yml");
  EXPECT_EQ(read_file(library.games_dir() / "odd.yml"), "game: [\n");

  EXPECT_THROW(library.add_game_with_file({.slug = "no-file"}, "/x.exe", "/p"), std::runtime_error);
}

TEST(LutrisLibrary, ExecuteMakesOddValuesAndThrowsOnBadSql) {
  const Sandbox sandbox;
  LutrisLibrary library(sandbox);
  // x'00ff' is stored as a blob and 1.5 as a real, types that the builder's own methods don't
  // produce.
  library.execute("INSERT INTO games (name, slug, installed) VALUES (x'00ff', NULL, 1.5)");
  EXPECT_EQ(
      rows_of(library.db_path(), "SELECT typeof(name), typeof(slug), typeof(installed) FROM games"),
      (std::vector<Row>{{"blob", "null", "real"}}));
  EXPECT_THROW(library.execute("SELECT nothing FROM nowhere"), std::runtime_error);
}

TEST(LutrisLibrary, LockKeepsReadersOutUntilItEnds) {
  const Sandbox sandbox;
  LutrisLibrary library(sandbox);
  library.add_game({.slug = "one"});
  {
    const auto lock = library.lock();
    // query sets no busy timeout, so a fresh read-only connection fails with SQLITE_BUSY at once
    // while the lock is held.
    EXPECT_EQ(query(library.db_path(), "SELECT slug FROM games").status, SQLITE_BUSY);
  }
  EXPECT_EQ(rows_of(library.db_path(), "SELECT slug FROM games"), std::vector<Row>{{"one"}});
}

}  // namespace
}  // namespace tarnwick::testing

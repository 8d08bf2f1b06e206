/*
 * Reads and changes the games table of Lutris's SQLite database. A reading steps a prepared
 * SELECT, builds each LutrisGame from its row and its game file, notes its folders on answering
 * shares, and hands it over straight away; the noted folders go to VolumeHealth::ask_folders when
 * the statement ends, on success or error. A move collects every row whose cleaned directory
 * rebases under the new folder, then updates those rows by rowid, all in one BEGIN IMMEDIATE
 * transaction. A deletion first checks that the row with the id still has the planned slug and
 * configpath.
 */
#include "lutris/game_database.h"

#include "core/paths.h"
#include "core/text.h"
#include "lutris/game_files.h"
#include "lutris/sqlite_database.h"
#include "storage/answering_volumes.h"
#include "storage/path_spelling.h"
#include "storage/storage_roots.h"

namespace tarnwick::lutris {
namespace {

// The column order must match the Column indices below; the installed column is selected but not
// read.
constexpr std::string_view kGames =
    "SELECT id,name,slug,runner,directory,configpath,installed FROM games";
constexpr std::string_view kInstalledGames =
    "SELECT id,name,slug,runner,directory,configpath,installed FROM games WHERE installed = 1";

enum Column { kId = 0, kName, kSlug, kRunner, kDirectory, kConfigpath };

LutrisGame game_from_row(const SqliteStatement& row, const std::string& games_dir,
                         const GameReading& reading) {
  // A NULL column stays absent rather than becoming empty text.
  LutrisGame game{.id = row.integer(kId),
                  .slug = row.text(kSlug),
                  .name = row.text(kName),
                  .runner = row.text(kRunner),
                  .configpath = row.text(kConfigpath)};
  // Stored in the cleaned form the move compares against.
  if (auto directory = row.text(kDirectory)) game.directory = storage::clean_path(*directory);
  // No configpath, or an empty one, means no game file is read, so exe and prefix stay absent.
  if (!game.configpath || game.configpath->empty()) return game;
  // A configpath "foo-1" with games_dir "/g" reads "/g/foo-1.yml".
  const std::string file = game_file_path(*game.configpath, games_dir);
  GameFileValues values = read_game_file_at(file, reading.accept_prefix);
  game.exe = std::move(values.exe);
  game.prefix = std::move(values.prefix);
  game.game_file = core::to_valid_utf8(file);
  return game;
}

/// A game's row and the folder its directory moves to.
struct MovedDirectory {
  std::int64_t rowid;
  std::string directory;
};

// Rows with a NULL directory, or one that does not lie at or below old_folder, are left out;
// "/games/Foo/sub dir" moved from "/games/Foo" to "/sd/Foo" gives "/sd/Foo/sub dir".
core::Result<std::vector<MovedDirectory>> moved_directories(SqliteDatabase& database,
                                                            std::string_view old_folder,
                                                            std::string_view new_folder) {
  // Every row is read before any UPDATE runs, so the table is not changed while this SELECT is
  // still stepping through it.
  SqliteStatement rows = TRY(database.prepare("SELECT rowid, directory FROM games"));
  std::vector<MovedDirectory> moved;
  for (;;) {
    switch (rows.step()) {
      case SqliteStatement::Step::done:
        return moved;
      case SqliteStatement::Step::error:
        // The rows collected so far are dropped, and the caller returns before its COMMIT.
        return core::fail(database.last_error());
      case SqliteStatement::Step::row:
        break;
    }
    const auto directory = rows.text(1);
    if (!directory) continue;
    if (auto rebased =
            storage::rebase_path(storage::clean_path(*directory), old_folder, new_folder)) {
      moved.push_back({.rowid = *rows.integer(0), .directory = std::move(*rebased)});
    }
  }
}

core::Result<void> update_directories(const std::string& db_path, std::string_view old_folder,
                                      std::string_view new_folder) {
  SqliteDatabase database = TRY(SqliteDatabase::open_read_write(db_path));
  // Taken before reading, so no write of Lutris's falls between the reading and the writing.
  // A connection closed before COMMIT rolls the transaction back.
  TRY(database.execute("BEGIN IMMEDIATE"));
  // Any failure from here on returns before COMMIT.
  const auto moved = TRY(moved_directories(database, old_folder, new_folder));
  SqliteStatement update =
      TRY(database.prepare("UPDATE games SET directory = ?2 WHERE rowid = ?1"));
  // The one prepared UPDATE is rebound and run again for each moved row.
  for (const MovedDirectory& row : moved) {
    TRY(update.bind(1, row.rowid));
    TRY(update.bind(2, row.directory));
    TRY(update.run_again());
  }
  // The COMMIT's own result is the result of the whole move.
  return database.execute("COMMIT");
}

/// Whether the row with the game's id is still the game's, and not a game Lutris gave the id to
/// since; a row already gone holds nothing of another game.
core::Result<bool> row_is_the_game(SqliteDatabase& database, const GameRowIdentity& game) {
  // Looked up by id alone; slug and configpath then decide whether it is still the planned game.
  SqliteStatement statement =
      TRY(database.prepare("SELECT slug, configpath FROM games WHERE id = ?1"));
  TRY(statement.bind(1, game.id));
  switch (statement.step()) {
    case SqliteStatement::Step::error:
      return core::fail(database.last_error());
    case SqliteStatement::Step::done:
      // With no row, the deletes below remove nothing and the result is still "removed".
      return true;
    case SqliteStatement::Step::row:
      break;
  }
  // The stored slug is trimmed, as GameRowIdentity holds it trimmed; a NULL in either column
  // compares as empty text.
  return core::trim(statement.text(0).value_or("")) == game.slug &&
         statement.text(1).value_or("") == game.configpath;
}

}  // namespace

core::Result<RowRemoval> delete_game_rows(const std::string& db_path, const GameRowIdentity& game) {
  // No transaction is opened: the check and each DELETE run as separate statements.
  SqliteDatabase database = TRY(SqliteDatabase::open_read_write(db_path));
  if (!TRY(row_is_the_game(database, game))) return RowRemoval::another_game;
  // Categories are deleted before the game row they refer to, in that order.
  for (const char* sql :
       {"DELETE FROM games_categories WHERE game_id = ?1", "DELETE FROM games WHERE id = ?1"}) {
    TRY(database.execute(sql, game.id));
  }
  return RowRemoval::removed;
}

core::Result<void> move_game_directories(const std::string& db_path, std::string_view old_folder,
                                         std::string_view new_folder) {
  // A missing database file counts as success with nothing changed, and it is never created.
  if (!core::is_existing_file(db_path)) return {};
  // The database's own message is kept, after a prefix naming the file.
  if (auto updated = update_directories(db_path, old_folder, new_folder); !updated) {
    return std::unexpected(
        updated.error().prefixed("Could not update Lutris database " + db_path + ": "));
  }
  return {};
}

core::Result<void> read_lutris_games(storage::VolumeHealth& health, const std::string& db_path,
                                     const std::string& games_dir, const GameReading& reading,
                                     const std::function<void(LutrisGame&&)>& take) {
  // Checked before opening so a missing file is reported by name and never created.
  if (!core::is_existing_file(db_path)) return core::fail("Lutris DB not found: " + db_path);
  SqliteDatabase database = TRY(SqliteDatabase::open_read_only(db_path));
  // installed_only picks the query with "installed = 1"; a removal reads every row.
  SqliteStatement statement =
      TRY(database.prepare(reading.installed_only ? kInstalledGames : kGames));
  // The games' folders on shares are asked before the caller touches any: one that sleeps on
  // a share that answers at its mount folder must not hold the command. A game's folder and
  // prefix are mostly the same folder: it is asked once.
  std::vector<std::string> folders;
  // Only folders on an answering share are noted; a value equal to the one noted last is skipped,
  // so a game whose directory and prefix match is asked once, but a repeat further back is noted
  // again.
  auto note_folder = [&](const std::optional<std::string>& folder) {
    if (!folder || !health.on_answering_share(*folder)) return;
    if (folders.empty() || folders.back() != *folder) folders.push_back(*folder);
  };
  auto note_folders = [&](const LutrisGame& game) {
    note_folder(game.directory);
    note_folder(game.prefix);
    // The exe's parent is noted only when the exe itself lies on an answering share.
    if (game.exe && health.on_answering_share(*game.exe)) note_folder(core::parent_path(*game.exe));
  };
  for (;;) {
    switch (statement.step()) {
      case SqliteStatement::Step::done:
        health.ask_folders(folders);
        return {};
      case SqliteStatement::Step::error:
        // Folders of the games already handed over are still asked before the error is returned.
        health.ask_folders(folders);
        return core::fail(database.last_error());
      case SqliteStatement::Step::row: {
        // The game file is read here, row by row, so `take` receives each game before the next row
        // is stepped.
        LutrisGame game = game_from_row(statement, games_dir, reading);
        note_folders(game);
        take(std::move(game));
      }
    }
  }
}

void for_each_lutris_game(storage::VolumeHealth& health, const std::string& db_path,
                          const std::string& games_dir,
                          const std::function<void(LutrisGame&&)>& take) {
  // A listing never fails: a step error (a lock held past the timeout, damage) keeps the rows
  // read so far.
  (void)read_lutris_games(health, db_path, games_dir, GameReading{}, take);
}

// Gathers what for_each_lutris_game hands over; a failure part way leaves the games read before
// it.
std::vector<LutrisGame> load_lutris_games(storage::VolumeHealth& health, const std::string& db_path,
                                          const std::string& games_dir) {
  std::vector<LutrisGame> games;
  for_each_lutris_game(health, db_path, games_dir,
                       [&](LutrisGame&& game) { games.push_back(std::move(game)); });
  return games;
}

}  // namespace tarnwick::lutris

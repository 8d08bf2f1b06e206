#include "lutris/game_database.h"

#include "core/paths.h"
#include "lutris/game_files.h"
#include "lutris/sqlite_database.h"

namespace tarnwick::lutris {
namespace {

constexpr std::string_view kInstalledGames =
    "SELECT id,name,slug,runner,directory,configpath,installed FROM games WHERE installed = 1";

enum Column { kName = 1, kSlug, kRunner, kDirectory, kConfigpath };

LutrisGame game_from_row(const SqliteStatement& row, const std::string& games_dir) {
  LutrisGame game{.slug = row.text(kSlug), .name = row.text(kName), .runner = row.text(kRunner)};
  if (auto directory = row.text(kDirectory)) game.directory = conventional_path(*directory);
  GameFileValues file = read_game_file(row.text(kConfigpath), games_dir);
  game.exe = std::move(file.exe);
  game.prefix = std::move(file.prefix);
  return game;
}

}  // namespace

void for_each_lutris_game(const std::string& db_path, const std::string& games_dir,
                          const std::function<void(LutrisGame&&)>& take) {
  if (!core::is_existing_file(db_path)) return;
  auto database = SqliteDatabase::open_read_only(db_path);
  if (!database) return;
  auto statement = database->prepare(kInstalledGames);
  if (!statement) return;
  // A step error (a lock held past the timeout, damage) keeps the rows read so far.
  while (statement->step() == SqliteStatement::Step::row) {
    take(game_from_row(*statement, games_dir));
  }
}

std::vector<LutrisGame> load_lutris_games(const std::string& db_path,
                                          const std::string& games_dir) {
  std::vector<LutrisGame> games;
  for_each_lutris_game(db_path, games_dir,
                       [&](LutrisGame&& game) { games.push_back(std::move(game)); });
  return games;
}

}  // namespace tarnwick::lutris

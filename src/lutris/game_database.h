#pragma once
// The installed games in Lutris's SQLite database, completed from their game files.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "lutris/game_files.h"
#include "lutris/lutris_game.h"
#include "storage/answering_volumes.h"

namespace tarnwick::lutris {

/// Which rows a reading takes, and which prefix values it accepts from the game files.
struct GameReading {
  bool installed_only = true;  ///< a removal reads every row: any game may keep a folder
  ValueFilter accept_prefix = any_value;
};

/// The games of the database in its row order, each completed from its game file, handed to
/// `take` one by one as they are read (work on the first can start before the last game file
/// is read). The game folders on shares that answered are asked through `health` before the
/// caller touches them (storage/answering_volumes). The file is opened read-only. Fails with
/// "Lutris DB not found: <path>" or the database's own text; a failure part way keeps the games
/// already handed over.
core::Result<void> read_lutris_games(storage::VolumeHealth& health, const std::string& db_path,
                                     const std::string& games_dir, const GameReading& reading,
                                     const std::function<void(LutrisGame&&)>& take);

/// Every installed game, in the database's row order. Never fails: a missing, locked,
/// damaged or foreign database gives fewer or no games.
std::vector<LutrisGame> load_lutris_games(storage::VolumeHealth& health, const std::string& db_path,
                                          const std::string& games_dir);

/// The same games handed to `take` one by one as they are read.
void for_each_lutris_game(storage::VolumeHealth& health, const std::string& db_path,
                          const std::string& games_dir,
                          const std::function<void(LutrisGame&&)>& take);

/// Points the `directory` of every game whose folder is `old_folder` or lies inside it (whole
/// components, the stored value in conventional form) at the same place below `new_folder`, in
/// one transaction that waits out a Lutris holding the database for the busy timeout. A
/// database that does not exist has nothing to change. Fails with "Could not update Lutris
/// database <path>: <reason>".
core::Result<void> move_game_directories(const std::string& db_path, std::string_view old_folder,
                                         std::string_view new_folder);

/// A game's rows as a removal finds them: the id, the slug (trimmed) and the configpath the
/// game had when it was planned.
struct GameRowIdentity {
  std::int64_t id = 0;
  std::string slug;
  std::string configpath;
};

enum class RowRemoval {
  removed,       ///< deleted, or already gone
  another_game,  ///< Lutris gave the id to another game since; its rows were left alone
};

/// Deletes the game's rows from games_categories, then games, each statement committed on its
/// own as Lutris deletes a game, while the row with the id is still the game's. Fails with the
/// database's own text.
core::Result<RowRemoval> delete_game_rows(const std::string& db_path, const GameRowIdentity& game);

}  // namespace tarnwick::lutris

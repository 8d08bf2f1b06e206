#pragma once
// The installed games in Lutris's SQLite database, completed from their game files.

#include <functional>
#include <string>
#include <vector>

#include "lutris/lutris_game.h"

namespace tarnwick::lutris {

/// Every installed game, in the database's row order. Never fails: a missing, locked,
/// damaged or foreign database gives fewer or no games. The file is opened read-only.
std::vector<LutrisGame> load_lutris_games(const std::string& db_path, const std::string& games_dir);

/// The same games handed to `take` one by one as they are read, so work on the first can start
/// before the last game file is read.
void for_each_lutris_game(const std::string& db_path, const std::string& games_dir,
                          const std::function<void(LutrisGame&&)>& take);

}  // namespace tarnwick::lutris

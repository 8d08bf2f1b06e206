#pragma once
// The installed games in Lutris's SQLite database, completed from their game files.

#include <string>
#include <vector>

#include "lutris/lutris_game.h"

namespace tarnwick::lutris {

/// Every installed game, in the database's row order. Never fails: a missing, locked,
/// damaged or foreign database gives fewer or no games. The file is opened read-only.
std::vector<LutrisGame> load_lutris_games(const std::string& db_path, const std::string& games_dir);

}  // namespace tarnwick::lutris

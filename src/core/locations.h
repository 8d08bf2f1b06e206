#pragma once
// Every location the program works with, resolved afresh from the environment each time.

#include <optional>
#include <string>

namespace tarnwick::core {

/// $HOME when set and not empty, else the user database's entry for the real user id.
std::optional<std::string> home_dir();

/// Folder of volumes.json and pending-mount.json.
std::string storage_config_dir();

/// Folder of game-sizes.json.
std::string size_cache_dir();

/// Lutris's pga.db.
std::string lutris_db_path();

/// Lutris's folder of per-game YAML files.
std::string lutris_games_dir();

/// Steam's data folder.
std::string steam_root();

}  // namespace tarnwick::core

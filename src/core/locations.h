#pragma once
// Every location the program works with, resolved afresh from the environment each time.

#include <optional>
#include <string>

namespace tarnwick::core {

/// $HOME when set and not empty, else the user database's entry for the real user id.
std::optional<std::string> home_dir();

/// Folder of volumes.json and pending-mount.json.
std::string storage_config_dir();

/// The folders of the records of moves and removals begun and not finished (core/record_folder).
std::string moves_started_dir();
std::string removals_started_dir();

/// Folder of game-sizes.json.
std::string size_cache_dir();

/// Steam's data folder: $STEAM_ROOT as set; else ~/.local/share/Steam when it exists; else the
/// folder ~/.steam/root (or ~/.steam/steam) links to; else the Flatpak's; else
/// ~/.local/share/Steam.
std::string steam_root();

}  // namespace tarnwick::core

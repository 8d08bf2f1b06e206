#pragma once
// Where the Lutris in use keeps its database, game files and path cache: a current Lutris's
// data folder, an older one's configuration folder, or the Flatpak's own folders.

#include <string>

namespace tarnwick::lutris {

struct LutrisInstallation {
  std::string db_path;     ///< pga.db
  std::string games_dir;   ///< one YAML file per game
  std::string path_cache;  ///< game-paths.json: game id to the path Lutris checks the game by
  std::string data_dir;    ///< the data folder Lutris writes under (menu entries among others)
  bool flatpak = false;    ///< the Flatpak's, which sees the host's home through its own folders
  std::string user_config_dir;  ///< the user's own ($XDG_CONFIG_HOME or ~/.config): user-dirs.dirs
};

/// The installation from the environment. LUTRIS_DB and LUTRIS_CONFIG, when not blank, name
/// the database and the game files as set. Otherwise the native installation when its pga.db
/// exists ($XDG_DATA_HOME/lutris, else ~/.local/share/lutris), else the Flatpak's when its
/// does, else the native one's default places. Its game files lie in <config>/lutris/games
/// when <config>/lutris exists, else in <data>/lutris/games; its path cache is
/// <cache>/lutris/game-paths.json. Costs a few stat calls.
LutrisInstallation find_lutris_installation();

}  // namespace tarnwick::lutris

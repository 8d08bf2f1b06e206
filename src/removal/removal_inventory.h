#pragma once
// Removal's own list of installed Lutris Wine games, with paths cleaned the strict way, so
// the plan decides on exactly the folders the execution deletes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "storage/storage_roots.h"

namespace tarnwick::removal {

struct RemovalCandidate {
  std::int64_t id = 0;
  std::string slug;       ///< trimmed
  std::string name;       ///< trimmed
  std::string directory;  ///< cleaned, may be empty
  std::string configpath;
  std::string runner;  ///< "wine" for the games removal removes; other runners' games keep folders
  std::optional<std::string> yaml_path;
  std::optional<std::string> exe;          ///< cleaned
  std::optional<std::string> prefix;       ///< cleaned
  std::optional<std::string> install_dir;  ///< absent when it is the prefix
};

/// What a game file gives removal: its path, and the cleaned exe and prefix found in it.
struct RemovalGameFile {
  std::optional<std::string> yaml_path;
  std::optional<std::string> exe;
  std::optional<std::string> prefix;
};

/// The game file of `configpath`; placeholder prefixes ("$GAMEDIR", "_xXx...") are passed
/// over. The path is given whenever `configpath` is not empty, readable or not.
RemovalGameFile read_removal_game_file(const std::string& configpath, const std::string& games_dir);

/// The install folder of a cleaned exe: the first folder below the storage root holding it
/// (the longest root), else the folder two levels below drive_c; never the exe's parent.
std::optional<std::string> removal_install_dir(const std::string& exe,
                                               const storage::StorageRoots& roots);

/// Every game of the database, in its row order; removal removes only the "wine" ones. Fails with
/// "Lutris DB not found: <path>" or the database's own error text.
core::Result<std::vector<RemovalCandidate>> load_removal_inventory(
    const std::string& db_path, const std::string& games_dir, const storage::StorageRoots& roots);

}  // namespace tarnwick::removal

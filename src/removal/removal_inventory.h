#pragma once
// The games as a removal sees them: every row of Lutris's database, read by the one game model
// of lutris/, with the folders a removal may delete.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "storage/answering_volumes.h"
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
  bool operator==(const RemovalCandidate&) const = default;
};

/// Every game of the database, in its row order, read as lutris::read_lutris_games reads them,
/// with placeholder prefixes ("$GAMEDIR", "_xXx...") passed over, a prefix taken from the
/// `directory` when the game file names none, and no install folder that only the exe's parent
/// would give; removal removes only the "wine" ones. Fails with "Lutris DB not found: <path>"
/// or the database's own error text.
core::Result<std::vector<RemovalCandidate>> load_removal_inventory(
    storage::VolumeHealth& health, const std::string& db_path, const std::string& games_dir,
    const storage::StorageRoots& roots);

}  // namespace tarnwick::removal

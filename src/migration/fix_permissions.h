#pragma once
// Giving every storage root back to the desktop user, as migration does with its copies.

#include <string>
#include <vector>

#include "lutris/game_files.h"

namespace tarnwick::migration {

/// `chown -R` of each existing root to the migration owner and group; returns the log lines.
std::vector<std::string> fix_permissions(const lutris::StorageRoots& roots);

}  // namespace tarnwick::migration

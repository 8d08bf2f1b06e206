#pragma once
// Giving every storage root back to the desktop user, as migration does with its copies.

#include <string>
#include <vector>

#include "storage/storage_roots.h"

namespace tarnwick::migration {

struct PermissionRepair {
  std::vector<std::string> lines;  ///< the log, in order
  bool failed = false;             ///< some chown could not start or failed
};

/// Whether a storage root is a place of the system or the user's home rather than a game
/// folder: "/", a root holding the home folder, or one in a system tree. Such a root is never
/// handed to the desktop user wholesale.
bool is_system_place(const std::string& root);

/// `chown -R` of each existing game folder root to the migration owner and group.
PermissionRepair fix_permissions(const storage::StorageRoots& roots);

}  // namespace tarnwick::migration

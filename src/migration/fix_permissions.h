#pragma once
// Giving every storage root back to the desktop user, as migration does with its copies.

#include <string>
#include <vector>

#include "core/dead_mounts.h"
#include "storage/storage_roots.h"

namespace tarnwick::migration {

struct PermissionRepair {
  std::vector<std::string> lines;  ///< the log, in order
  bool failed = false;             ///< some chown could not start or failed
};

/// `chown -R` of each existing game folder root to the migration owner and group; a root that
/// is a place of the system or the home folder (storage::is_system_place) is skipped, and so is
/// one on the file systems of `dead`.
PermissionRepair fix_permissions(const storage::StorageRoots& roots, const core::DeadMounts& dead);

}  // namespace tarnwick::migration

#include "migration/fix_permissions.h"

#include "core/paths.h"
#include "migration/ownership.h"
#include "storage/folder_safety.h"
#include "storage/path_spelling.h"

namespace tarnwick::migration {

PermissionRepair fix_permissions(const storage::StorageRoots& roots, const core::DeadMounts& dead) {
  const std::string ownership = ownership_argument();
  PermissionRepair repair;
  std::size_t attempted = 0;
  std::size_t failed = 0;
  for (const auto& [key, path] : roots) {
    // An unmounted volume, or one that does not answer, has nothing to repair.
    if (!core::path_exists(dead, path)) continue;
    // The place judged is the place handed over: a root spelled through a link and ".."
    // could otherwise be judged as one folder and chown another.
    const std::string resolved = storage::resolve_path(dead, path);
    if (storage::is_system_place(dead, path)) {
      repair.lines.push_back("skipping " + path + ": not a game folder");
      continue;
    }
    repair.lines.push_back("chown " + ownership + " " + path);
    ++attempted;
    if (!give_to_user(ownership, resolved)) {
      repair.lines.push_back("chown failed for " + path);
      ++failed;
    }
  }
  if (failed == 0) {
    repair.lines.push_back("Permissions fixed.");
  } else {
    repair.failed = true;
    repair.lines.push_back("Permissions could not be fixed for " + std::to_string(failed) + " of " +
                           std::to_string(attempted) + " folders.");
  }
  return repair;
}

}  // namespace tarnwick::migration

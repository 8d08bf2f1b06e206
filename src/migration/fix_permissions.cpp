#include "migration/fix_permissions.h"

#include "core/paths.h"
#include "migration/ownership.h"

namespace tarnwick::migration {

std::vector<std::string> fix_permissions(const lutris::StorageRoots& roots) {
  const std::string ownership = ownership_argument();
  std::vector<std::string> lines;
  for (const auto& [key, path] : roots) {
    if (!core::path_exists(path)) continue;  // an unmounted volume has nothing to repair
    lines.push_back("chown " + ownership + " " + path);
    give_to_user(ownership, path);
  }
  lines.push_back("Permissions fixed.");
  return lines;
}

}  // namespace tarnwick::migration

#include "migration/fix_permissions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/paths.h"
#include "migration/ownership.h"
#include "migration/path_safety.h"

namespace tarnwick::migration {
namespace {

/// Trees of the operating system: a root anywhere inside one is not a game folder.
constexpr std::array<std::string_view, 12> kSystemTrees = {
    "/bin", "/boot", "/dev", "/etc", "/opt", "/proc", "/root", "/sbin", "/srv", "/sys", "/usr", "/lib"};

/// Folders that only hold system data themselves; games may live below them (/run/media/sd).
constexpr std::array<std::string_view, 2> kSystemFolders = {"/var", "/run"};

bool in_system_tree(std::string_view path) {
  // Every /lib* (lib32, lib64, libexec...) is a system tree.
  std::string_view first = path.substr(0, path.find('/', 1));
  if (first.starts_with("/lib")) return true;
  return std::ranges::any_of(kSystemTrees, [&](std::string_view tree) {
    return storage::root_contains(tree, path);
  });
}

bool is_system_spelling(const std::string& path) {
  if (path.empty() || path == "/") return true;  // cleaned, "/" is the empty text
  if (std::ranges::find(kSystemFolders, path) != kSystemFolders.end()) return true;
  if (in_system_tree(path)) return true;
  const std::string home = clean_home();
  return !home.empty() && storage::root_contains(path, home);
}

}  // namespace

bool is_system_place(const std::string& root) {
  // Both as written and with its links resolved: a link to /etc is /etc.
  return is_system_spelling(clean_path(root)) || is_system_spelling(resolve_path(root));
}

PermissionRepair fix_permissions(const storage::StorageRoots& roots) {
  const std::string ownership = ownership_argument();
  PermissionRepair repair;
  std::size_t attempted = 0;
  std::size_t failed = 0;
  for (const auto& [key, path] : roots) {
    if (!core::path_exists(path)) continue;  // an unmounted volume has nothing to repair
    if (is_system_place(path)) {
      repair.lines.push_back("skipping " + path + ": not a game folder");
      continue;
    }
    repair.lines.push_back("chown " + ownership + " " + path);
    ++attempted;
    if (!give_to_user(ownership, path)) {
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

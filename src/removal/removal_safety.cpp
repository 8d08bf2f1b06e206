#include "removal/removal_safety.h"

#include <algorithm>
#include <vector>

#include "migration/path_safety.h"
#include "storage/volume_status.h"

namespace tarnwick::removal {
namespace {

using migration::clean_path;
using migration::resolve_path;

/// Folders no removal may reach into: the roots, the mount paths and the home folder, each
/// cleaned and with its links resolved.
std::vector<std::string> protected_folders(const storage::StorageRoots& roots, const MountPaths& mount_paths) {
  std::vector<std::string> folders;
  auto add = [&](const std::string& path) {
    folders.push_back(clean_path(path));
    folders.push_back(resolve_path(path));
  };
  for (const auto& [key, path] : roots) add(path);
  for (const auto& [key, path] : mount_paths) add(path);
  if (std::string home = migration::clean_home(); !home.empty()) add(home);
  std::erase(folders, std::string());
  return folders;
}

storage::StorageRoots resolved_roots(const storage::StorageRoots& roots) {
  storage::StorageRoots resolved;
  for (const auto& [key, path] : roots) resolved.emplace_back(key, resolve_path(path));
  return resolved;
}

/// Strictly inside a root and holding no protected folder.
bool is_safe_spelling(const std::string& folder, const storage::StorageRoots& roots,
                      const std::vector<std::string>& protected_list) {
  if (folder.empty() || !migration::is_inside_storage_root(folder, roots)) return false;
  return std::ranges::none_of(protected_list, [&](const std::string& kept) {
    return storage::root_contains(folder, kept);
  });
}

}  // namespace

bool is_deletable_folder(const std::string& folder, const storage::StorageRoots& roots,
                         const MountPaths& mount_paths) {
  const auto protected_list = protected_folders(roots, mount_paths);
  // A link among the folder's parents could lead out of the root: its real place counts too.
  return is_safe_spelling(clean_path(folder), roots, protected_list) &&
         is_safe_spelling(resolve_path(folder), resolved_roots(roots), protected_list);
}

std::optional<std::string> removal_storage_key(const std::string& path, const storage::StorageRoots& roots) {
  const auto* root = storage::root_of(path, roots, clean_path);
  if (root == nullptr) return std::nullopt;
  return root->first;
}

bool is_storage_mounted(const std::string& key, const MountPaths& mount_paths) {
  if (key == "local") return true;
  auto mount_path = mount_paths.find(key);
  if (mount_path == mount_paths.end()) return true;
  return storage::is_mount_path_mounted(mount_path->second);
}

bool needs_mount_check(const std::string& key) { return key == "sd" || key == "nas" || key == "ssd"; }

}  // namespace tarnwick::removal

/*
 * Decides whether a folder may be deleted or handed to the user, by checking it both as written
 * (cleaned) and as the kernel resolves it. The FolderSafety constructor computes both spellings of
 * every root, mount path and the home folder once. judge then applies the refusals in a fixed
 * order, so a folder that breaks several rules gets the first risk that matches. A folder that
 * passes is returned as a resolved root plus the path below it, which delete_judged_folder removes
 * from there. The empty text stands for "/" throughout.
 */
#include "storage/folder_safety.h"

#include <algorithm>
#include <array>

#include "core/mount_identity.h"
#include "core/paths.h"
#include "core/remove_tree.h"
#include "storage/path_spelling.h"
#include "storage/volume_status.h"

namespace tarnwick::storage {
namespace {

/// Trees of the operating system: a folder anywhere inside one is not a game folder.
constexpr std::array<std::string_view, 11> kSystemTrees = {
    "/bin", "/boot", "/dev", "/etc", "/opt", "/proc", "/root", "/sbin", "/srv", "/sys", "/usr"};

/// Folders that only hold system data themselves; games may live below them (/run/media/sd).
constexpr std::array<std::string_view, 2> kSystemFolders = {"/var", "/run"};

bool in_system_tree(std::string_view path) {
  // Every /lib* (lib32, lib64, libexec...) is a system tree.
  if (path.substr(0, path.find('/', 1)).starts_with("/lib")) return true;
  return std::ranges::any_of(kSystemTrees,
                             [&](std::string_view tree) { return root_contains(tree, path); });
}

bool is_system_spelling(const std::string& path) {
  if (path.empty() || path == "/") return true;  // cleaned, "/" is the empty text
  if (std::ranges::find(kSystemFolders, path) != kSystemFolders.end()) return true;
  if (in_system_tree(path)) return true;
  const std::string home = clean_home();
  // True when the path is the home folder or one of its parents. An unset home refuses nothing
  // here.
  return !home.empty() && root_contains(path, home);
}

/// The resolved root that holds `resolved` strictly, the longest one.
const StorageRoot* resolved_root_of(const std::string& resolved,
                                    const StorageRoots& resolved_roots) {
  // Roots resolving to the empty text, or to the folder itself, are skipped. The longest remaining
  // root wins, so a folder in a root nested inside another root gets the inner root's key.
  const StorageRoot* best = nullptr;
  for (const StorageRoot& root : resolved_roots) {
    if (root.second.empty() || root.second == resolved || !root_contains(root.second, resolved))
      continue;
    if (best == nullptr || root.second.size() > best->second.size()) best = &root;
  }
  return best;
}

/// Why judge refuses a folder, the risk kept for folder_risk.
std::unexpected<core::Error> refusal(std::string_view folder, FolderRisk risk) {
  // The risk travels as the error's numeric detail, and folder_risk casts it back.
  return core::fail(core::ErrorKind::unsafe_folder, std::string(folder) + " is not a game folder",
                    static_cast<std::uint64_t>(risk));
}

}  // namespace

FolderRisk folder_risk(const core::Error& error) {
  // A refusal always carries its risk; the first one, the gravest, stands in for none.
  return static_cast<FolderRisk>(error.detail().value_or(0));
}

const core::DeadMounts& FolderSafety::dead() const {
  // Stands in when no dead mounts were given, so dead() can always return a reference.
  static const core::DeadMounts kNothingDead;
  return dead_ != nullptr ? *dead_ : kNothingDead;
}

bool is_system_place(const core::DeadMounts& dead, std::string_view path) {
  // Both as written and with its links resolved: a link to /etc is /etc.
  return is_system_spelling(clean_path(path)) || is_system_spelling(resolve_path(dead, path));
}

FolderSafety::FolderSafety(StorageRoots roots, MountPaths mount_paths)
    : FolderSafety(std::move(roots), std::move(mount_paths), nullptr) {}

FolderSafety::FolderSafety(StorageRoots roots, MountPaths mount_paths,
                           const core::DeadMounts& dead_mounts)
    : FolderSafety(std::move(roots), std::move(mount_paths), &dead_mounts) {}

FolderSafety::FolderSafety(StorageRoots roots, MountPaths mount_paths,
                           const core::DeadMounts* dead_mounts)
    : roots_(std::move(roots)), mount_paths_(std::move(mount_paths)), dead_(dead_mounts) {
  // dead_ is already set here, because member initializers run before the body and dead_ is
  // declared before the derived lists, so resolution already skips dead mounts.
  auto add_place = [&](const std::string& path) {
    // Empty spellings are skipped so that no place is the empty text.
    for (std::string spelled : {clean_path(path), resolve_path(dead(), path)}) {
      if (!spelled.empty()) places_.push_back(std::move(spelled));
    }
  };
  for (const auto& [key, path] : roots_) {
    resolved_roots_.emplace_back(key, resolve_path(dead(), path));
    if (std::string cleaned = clean_path(path); !cleaned.empty())
      cleaned_roots_.push_back(std::move(cleaned));
    add_place(path);
  }
  for (const auto& [key, path] : mount_paths_) add_place(path);
  // Both spellings are kept so that a home reached through a link is still caught. When the home
  // is unset the list stays empty and no folder counts as home.
  if (std::string home = clean_home(); !home.empty()) homes_ = {home, resolve_path(dead(), home)};
}

bool FolderSafety::lies_inside_root(std::string_view cleaned) const {
  // Strict: a cleaned path equal to a root does not count as lying inside it.
  return std::ranges::any_of(cleaned_roots_, [&](const std::string& root) {
    return root != cleaned && root_contains(root, cleaned);
  });
}

bool FolderSafety::is_home_or_parent(std::string_view cleaned, std::string_view resolved) const {
  return std::ranges::any_of(homes_, [&](const std::string& home) {
    return root_contains(cleaned, home) || root_contains(resolved, home);
  });
}

bool FolderSafety::holds_place(std::string_view cleaned, std::string_view resolved) const {
  return std::ranges::any_of(places_, [&](const std::string& place) {
    return root_contains(cleaned, place) || root_contains(resolved, place);
  });
}

// The order matters because the first matching check decides the reported risk. Storage places are
// refused before outside_roots, and system places only after the folder is known to lie inside a
// root.
core::Result<JudgedFolder> FolderSafety::judge(std::string_view folder) const {
  const std::string cleaned = clean_path(folder);
  // Only slashes clean to nothing; "/." and "/x/.." fold to "/".
  if (cleaned.empty() || cleaned == "/") return refusal(folder, FolderRisk::filesystem_root);
  if (is_windows_share(cleaned)) return refusal(folder, FolderRisk::windows_share);
  // Per the header's contract, a folder that is itself a link is resolved where the link stands,
  // so Link stays internal/Games/Link instead of following to elsewhere/Foo.
  const std::string resolved = resolve_standing(dead(), cleaned);
  if (is_home_or_parent(cleaned, resolved)) return refusal(folder, FolderRisk::home_or_parent);
  if (std::ranges::any_of(places_, [&](const std::string& place) {
        return place == cleaned || place == resolved;
      })) {
    return refusal(folder, FolderRisk::storage_place);
  }
  const StorageRoot* root = resolved_root_of(resolved, resolved_roots_);
  // Both spellings must pass. internal/Games/Via/Foo lies inside the root as written but resolves
  // under elsewhere, so it has no resolved root. internal/Games/../Other cleans to outside the
  // root.
  if (!lies_inside_root(cleaned) || root == nullptr) {
    return refusal(folder, FolderRisk::outside_roots);
  }
  if (holds_place(cleaned, resolved)) return refusal(folder, FolderRisk::holds_storage_place);
  if (is_system_spelling(cleaned) || is_system_spelling(resolved))
    return refusal(folder, FolderRisk::system_place);
  if (core::is_mount_point(dead(), resolved)) return refusal(folder, FolderRisk::mount_point);
  // resolved_root_of guarantees strict containment, so the + 1 skips the separating slash. For
  // root "/a/Games" (8 chars) and resolved "/a/Games/Foo", substr(9) gives "Foo".
  return JudgedFolder{.key = root->first,
                      .resolved_root = root->second,
                      .below = resolved.substr(root->second.size() + 1)};
}

std::optional<std::string> FolderSafety::storage_key(std::string_view path) const {
  const StorageRoot* root = root_of(path, roots_, clean_path);
  if (root == nullptr) return std::nullopt;
  return root->first;
}

bool FolderSafety::root_is_present(std::string_view path) const {
  // The root is matched as written and its path as written is tested for existence, with dead
  // mounts taken into account.
  const StorageRoot* root = root_of(path, roots_, clean_path);
  return root != nullptr && core::is_existing_dir(dead(), root->second);
}

std::optional<UnmountedStorage> FolderSafety::unmounted_storage(std::string_view path) const {
  auto key = storage_key(path);
  // Storage keyed "local" never counts as unmounted. A key with no mount path also yields nothing.
  if (!key || *key == "local") return std::nullopt;
  auto mount_path = mount_paths_.find(*key);
  if (mount_path == mount_paths_.end() || is_mount_path_mounted(dead(), mount_path->second))
    return std::nullopt;
  return UnmountedStorage{.key = *key, .mount_path = mount_path->second};
}

core::Result<void> delete_judged_folder(const JudgedFolder& folder) {
  return core::remove_tree_beneath(folder.resolved_root, folder.below);
}

}  // namespace tarnwick::storage

#pragma once
// The one rule for "may this folder be deleted or given away": the old copy after a move, a
// removed game's folders, the folders a record of unfinished work names, and the roots that
// permission repair hands to the user are all judged here, and the action then uses the path
// the rule judged. A folder must lie strictly inside a storage root both as written and as
// the kernel resolves it, must not be or hold a root, a mount path or the home folder, must
// not lie in a system tree, and must not have another file system mounted on it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dead_mounts.h"
#include "core/error.h"
#include "storage/storage_roots.h"

namespace tarnwick::storage {

/// Volume key to mount path, for volumes that have one.
using MountPaths = std::map<std::string, std::string>;

/// Why a folder must not be touched.
enum class FolderRisk {
  filesystem_root,
  windows_share,
  home_or_parent,
  storage_place,        ///< a storage root or a mount path itself
  holds_storage_place,  ///< holds a storage root, a mount path or the home folder
  outside_roots,        ///< not strictly inside a root, as written or as resolved
  system_place,
  mount_point,
};

/// A folder that passed the rule, and where it really is: the action uses these paths.
struct JudgedFolder {
  std::string key;            ///< the storage holding it
  std::string resolved_root;  ///< that storage's root as the kernel resolves it
  std::string below;          ///< the folder's path below `resolved_root`
  std::string resolved() const { return resolved_root + "/" + below; }
};

/// A storage whose folders cannot be told from missing ones now.
struct UnmountedStorage {
  std::string key;
  std::string mount_path;
};

/// Whether a path is a place of the system or the user's home rather than a game folder:
/// "/", a folder holding the home folder, or one in a system tree; as written and resolved.
bool is_system_place(const core::DeadMounts& dead, std::string_view path);

/// The risk of a folder that FolderSafety::judge refused, read from its error.
FolderRisk folder_risk(const core::Error& error);

class FolderSafety {
 public:
  FolderSafety() = default;  ///< no roots: every folder lies outside them
  /// Nothing on the file systems of `dead`, the volumes that did not answer the command, is
  /// touched: a folder there is judged as written. `dead` is the command's own, read as it is
  /// at each judgement (a share found silent later counts), and must outlive the rule.
  FolderSafety(StorageRoots roots, MountPaths mount_paths, const core::DeadMounts& dead_mounts);
  FolderSafety(StorageRoots roots, MountPaths mount_paths, core::DeadMounts&&) = delete;
  /// Where no volume was found silent.
  FolderSafety(StorageRoots roots, MountPaths mount_paths);

  /// The folder as judged, or why it must not be deleted or given away (unsafe_folder, with
  /// the risk for folder_risk). A folder that is itself a symbolic link is judged where the
  /// link stands: removing it removes the link.
  core::Result<JudgedFolder> judge(std::string_view folder) const;

  /// The key of the storage root holding the path as written (the longest one), or nothing.
  std::optional<std::string> storage_key(std::string_view path) const;

  /// The path's storage when it has a mount path and nothing is mounted there now; storage
  /// with the key "local" counts as mounted.
  std::optional<UnmountedStorage> unmounted_storage(std::string_view path) const;

  /// Whether the storage root holding the path (as written) is there: a folder missing below a
  /// root that is there is gone, one below a root that is not may only be out of reach.
  bool root_is_present(std::string_view path) const;

  /// Whether a cleaned path lies strictly inside a storage root, as written.
  bool lies_inside_root(std::string_view cleaned) const;

  const StorageRoots& roots() const { return roots_; }
  const MountPaths& mount_paths() const { return mount_paths_; }
  const core::DeadMounts& dead() const;

 private:
  FolderSafety(StorageRoots roots, MountPaths mount_paths, const core::DeadMounts* dead_mounts);
  bool is_home_or_parent(std::string_view cleaned, std::string_view resolved) const;
  bool holds_place(std::string_view cleaned, std::string_view resolved) const;

  StorageRoots roots_;
  MountPaths mount_paths_;
  const core::DeadMounts* dead_ = nullptr;  ///< none found silent when null
  StorageRoots resolved_roots_;
  std::vector<std::string> cleaned_roots_;
  std::vector<std::string> places_;  ///< roots and mount paths, cleaned and resolved
  std::vector<std::string> homes_;   ///< the home folder, cleaned and resolved; none when unset
};

/// Deletes a judged folder, reached from its resolved root without following any link and
/// staying on its own mount; the system's reason when it fails.
core::Result<void> delete_judged_folder(const JudgedFolder& folder);

}  // namespace tarnwick::storage

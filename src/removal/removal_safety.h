#pragma once
// The rules that keep a removal to a game's own folders, checked in the plan and again right
// before each deletion.

#include <map>
#include <optional>
#include <string>

#include "storage/storage_roots.h"

namespace tarnwick::removal {

/// Volume key to mount path.
using MountPaths = std::map<std::string, std::string>;

/// Whether a folder may be deleted as a game's folder: strictly inside a storage root, both
/// as written and with every link in it resolved; not a root, a mount path or the home
/// folder, and holding none of them.
bool is_deletable_folder(const std::string& folder, const storage::StorageRoots& roots,
                         const MountPaths& mount_paths);

/// The key of the storage root holding the folder (the longest one), or nothing.
std::optional<std::string> removal_storage_key(const std::string& path, const storage::StorageRoots& roots);

/// Whether the storage is there: "local", and a storage without a mount path, always are;
/// otherwise its mount path must be mounted.
bool is_storage_mounted(const std::string& key, const MountPaths& mount_paths);

/// The storages whose folders are only deleted while mounted.
bool needs_mount_check(const std::string& key);

}  // namespace tarnwick::removal

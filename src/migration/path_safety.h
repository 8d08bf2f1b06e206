#pragma once
// Path rules that keep a move or a removal away from places it must never touch.

#include <optional>
#include <string>
#include <string_view>

#include "storage/storage_roots.h"

namespace tarnwick::migration {

using storage::StorageRoots;

/// Textual normalization: no trailing "/", no empty or "." components, ".." folded where it
/// can be, then the conventional form. "/" and the empty text give the empty text.
std::string clean_path(std::string_view path);

/// The cleaned path with every symbolic link resolved in its longest existing leading part;
/// the missing rest is appended unchanged.
std::string resolve_path(std::string_view path);

/// The cleaned value of $HOME, or the empty text when it is unset.
std::string clean_home();

/// A folder of a Windows PC share, which the system mounts but must not move games off.
bool is_windows_share(std::string_view path);

/// Strictly inside one of the storage roots (a root itself is not inside it).
bool is_inside_storage_root(std::string_view path, const StorageRoots& roots);

/// Why the folder must not be moved away (the text after "it "), or nothing when it may be.
std::optional<std::string> check_migration_source(std::string_view folder, const StorageRoots& roots);

}  // namespace tarnwick::migration

#pragma once
// A user's shortcuts.vdf, the file in which Steam keeps the games added to it from outside.

#include <string>

#include "core/error.h"
#include "steam/vdf_error.h"
#include "steam/vdf_tree.h"

namespace tarnwick::steam {

/// Reads and parses the whole file (at most 64 MiB). A file that cannot be read gives an
/// "io error: " with the system's text; a damaged one the first fault found, with its offset.
core::Result<VdfMap> read_shortcuts_vdf(const std::string& path);

/// Writes the tree back as the file's whole new contents. The old file is replaced only once
/// the new one is complete on disk, so a crash or a full disk never leaves it cut short.
/// Fails with the system's error text.
core::Result<void> write_shortcuts_vdf(const std::string& path, const VdfMap& root);

}  // namespace tarnwick::steam

#pragma once
// Recursive deletion that follows no symbolic link and stays on one file system.

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::core {

/// Removes `path` and, when it is a folder, everything below it.
///
/// A symbolic link is removed itself, never what it points to, at the top as well as below,
/// and also when one is swapped in for a folder while the removal runs: every folder is
/// opened relative to its parent's descriptor with O_NOFOLLOW. Trailing slashes are ignored,
/// so "link/" removes the link too; "/" itself is refused. The folders above the last
/// component are trusted.
///
/// A folder on another file system (a mount point below `path`) is left untouched with what
/// it holds; everything else is still removed and the call fails. Only the top and the 32
/// deepest open folders hold a descriptor, whatever the depth; a folder above them is opened
/// again from the top, by name and without following a link, and must still be the folder
/// it was ("<path>: was moved while it was being removed" otherwise).
///
/// Errors: when `path` itself cannot be opened or removed, the system's error text ("No such
/// file or directory"); when emptying it fails, "<path of the entry>: <reason>", the reason
/// being "is on another file system" or the system's error text. Only the first failure is
/// reported.
Result<void> remove_tree(const std::string& path);

/// Removes `relative` below the folder `root` as remove_tree does, reaching it from `root`
/// one component at a time without following a link: a link swapped in for any folder on the
/// way fails the call instead of leading elsewhere. "..", an empty path and the root itself
/// are refused. The removal stays on the entry's own mount: a bind mount of the same file
/// system below it counts as another file system.
Result<void> remove_tree_beneath(const std::string& root, std::string_view relative);

}  // namespace tarnwick::core

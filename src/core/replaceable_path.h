#pragma once
// Whether a user could change what a path holds: the file's bytes, or which file the path names.
// A program that is handed to root must come from a place its user cannot change.

#include <sys/types.h>

#include <string>

namespace tarnwick::core {

/// True when `user` could change the file at `path` or put another in its place: the file, or
/// any folder on the way to it, is the user's (an owner may change its mode) or may be written
/// by its group or by others; a folder with the sticky bit (/tmp) counts only for the entries
/// the user owns. Group and others count without asking who they are, so an access list, which
/// shows in the group bits, is on the safe side too. A path whose metadata cannot be read
/// counts as changeable. `path` must be absolute and is taken as written, links included (a link
/// counts as changeable).
bool replaceable_by(const std::string& path, uid_t user);

}  // namespace tarnwick::core

#pragma once
// What a folder holds, in one short text: every entry's path below the folder, its type, and
// for files and links their size and modification time. A folder whose fingerprint is
// unchanged holds exactly what it held; a new, grown, rewritten or removed file changes it.

#include <string>

#include "core/error.h"

namespace tarnwick::migration {

/// "<entries>:<hash>" of the folder's tree, links not followed. Fails as walk_tree does when the
/// folder or any entry in it cannot be read.
core::Result<std::string> folder_fingerprint(const std::string& folder);

}  // namespace tarnwick::migration

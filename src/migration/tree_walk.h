#pragma once
// One walk over a folder's tree for everything that reads a tree whole: links not followed,
// any entry that cannot be read failing the walk.

#include <fts.h>

#include <functional>
#include <string>

#include "core/error.h"

namespace tarnwick::migration {

/// Calls `visit` with every entry of the tree at `folder`, the folder itself first, each once
/// (on the way in), the entries of a folder in the order of their names. Fails with the entry
/// that could not be read and why, or when `folder` is no folder.
core::Result<void> walk_tree(const std::string& folder,
                             const std::function<void(const FTSENT& entry)>& visit);

}  // namespace tarnwick::migration

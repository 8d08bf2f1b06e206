#pragma once
// What a folder holds, counted as content rather than as the blocks a file system allocates
// for it, so that a copy on exFAT, FAT, NTFS or a compressed btrfs compares equal to its source.

#include <cstdint>
#include <string>

#include "core/error.h"

namespace tarnwick::migration {

struct ContentTotals {
  std::uint64_t files = 0;  ///< regular files, each path counted (a hard link twice)
  std::uint64_t bytes = 0;  ///< the sum of their sizes (a sparse file's full size)
  bool operator==(const ContentTotals&) const = default;
};

/// The regular files below `folder`, links not followed. Fails with the entry that could not
/// be read and why, or when `folder` is no folder.
core::Result<ContentTotals> content_totals(const std::string& folder);

}  // namespace tarnwick::migration

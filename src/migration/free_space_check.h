#pragma once
// Refusing a folder whose copy cannot fit on the target, before rsync writes a byte: a copy
// that runs out of space fails late and leaves a partial copy filling the target.

#include <cstdint>
#include <optional>
#include <string>

#include "migration/folder_move.h"
#include "migration/folder_needs.h"

namespace tarnwick::migration {

/// A file system's figures in bytes.
struct FileSystemSpace {
  std::uint64_t available = 0;        ///< free to an unprivileged user
  std::uint64_t size = 0;             ///< the whole file system
  std::uint64_t allocation_unit = 1;  ///< what the smallest file takes: a cluster, a block
};

/// The figures of the file system holding `path`; nothing when they cannot be read or it
/// reports no size at all (as some FUSE drivers do), so that its free space is unknown.
std::optional<FileSystemSpace> file_system_space(const std::string& path);

/// The bytes a copy must leave free: 1% of the file system, at most 1 GiB.
std::uint64_t space_margin(std::uint64_t file_system_size);

/// Refuses `needed` bytes that do not fit into `space` with the margin kept free. The refusal
/// gives the need in KiB rounded up, the free space in KiB rounded down.
core::Result<void> check_room(std::uint64_t needed, const FileSystemSpace& space,
                              const std::string& target_key, const std::string& name);

/// The bytes the copy of `move` still takes on the target: the folder's `needs`, counted in
/// the target's allocation unit, less what an interrupted copy already left at the
/// destination. Fails when that copy cannot be read.
core::Result<std::uint64_t> bytes_to_copy(const FolderMove& move, const FolderNeeds& needs,
                                          std::uint64_t allocation_unit);

}  // namespace tarnwick::migration

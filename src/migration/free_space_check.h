#pragma once
// Refusing a folder whose copy cannot fit on the target, before rsync writes a byte: a copy
// that runs out of space fails late and leaves a partial copy filling the target.

#include <cstdint>
#include <optional>
#include <string>

#include "migration/finish_folder.h"

namespace tarnwick::migration {

/// A file system's figures in bytes.
struct FileSystemSpace {
  std::uint64_t available = 0;  ///< free to an unprivileged user
  std::uint64_t size = 0;       ///< the whole file system
};

/// The figures of the file system holding `path`; nothing when they cannot be read.
std::optional<FileSystemSpace> file_system_space(const std::string& path);

/// The bytes a copy must leave free: 1% of the file system, at most 1 GiB.
std::uint64_t space_margin(std::uint64_t file_system_size);

/// The refusal when `needed` bytes do not fit into `space` with the margin kept free; nothing
/// when they fit. The need is given in KiB rounded up, the free space in KiB rounded down.
std::optional<std::string> shortfall_message(std::uint64_t needed, const FileSystemSpace& space,
                                             const std::string& target_key,
                                             const std::string& name);

/// The bytes the copy of `move` still has to write: the folder's apparent size (the size
/// cache's fresh entry, else `du -sb`) less what an interrupted copy already left at the
/// destination. Nothing when a size cannot be measured.
std::optional<std::uint64_t> bytes_to_copy(const FolderMove& move);

/// The "error" message refusing the move onto `target_root`, or nothing when the copy fits or
/// the need or the free space is unknown (the move then goes on as it would without the check).
std::optional<std::string> check_free_space(const FolderMove& move, const std::string& target_root,
                                            const std::string& target_key);

}  // namespace tarnwick::migration

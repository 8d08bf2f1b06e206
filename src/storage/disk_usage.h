#pragma once
// The one way the program runs du: storage usage, copy verification and the size cache.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::storage {

/// The unit of du's total: `-sk` counts 1024-byte blocks, `-sb` apparent bytes.
enum class DuUnit { kibibytes, bytes };

/// du's total for `path` in `unit`, run under `timeout <limit_secs>` when a limit is given.
/// Nothing when du cannot start, fails or runs out of time, or its first word is no count.
std::optional<std::uint64_t> du_total(const std::string& path, DuUnit unit,
                                      std::optional<unsigned> limit_secs);

/// Receives the outcome of folder `index`: its bytes, or nothing when it could not be measured.
/// Returning false ends the measuring: the child at work is killed and no further folder is
/// reported.
using FolderBytesHandler =
    std::function<bool(std::size_t index, std::optional<std::uint64_t> bytes)>;

/// Each folder's apparent size in bytes, as a `du -sb` of that folder alone gives it, reported
/// in the order of `folders` as du finishes each: one du child measures many folders (as many
/// as one argument list holds), and each folder must be done within `per_folder_limit` of the
/// one before (the first, of the child's start). A folder du reports an error for gets nothing,
/// as a run of its own would have failed; a child that cannot start, fails or runs out of time
/// leaves nothing for each folder it has not reported yet. Hard links are counted per link
/// (see disk_usage.cpp).
void du_each_folder_bytes(const std::vector<std::string>& folders,
                          std::chrono::milliseconds per_folder_limit,
                          const FolderBytesHandler& on_folder);

}  // namespace tarnwick::storage

#pragma once
// The one way the program runs du: storage usage, copy verification and the size cache.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/unique_fd.h"

namespace tarnwick::storage {

/// The unit of du's total: `-sk` counts 1024-byte blocks, `-sb` apparent bytes.
enum class DuUnit { kibibytes, bytes };

/// du's total for `path` in `unit`, run under `timeout <limit_secs>` when a limit is given.
/// Fails when du cannot start, fails or runs out of time (with what du said, or its exit
/// status), or its first word is no count.
core::Result<std::uint64_t> du_total(const std::string& path, DuUnit unit,
                                     std::optional<unsigned> limit_secs);

/// Receives the outcome of folder `index`: its bytes, or nothing when it could not be measured.
/// Returning false ends the measuring: the child at work is killed and no further folder is
/// reported.
using FolderBytesHandler =
    std::function<bool(std::size_t index, std::optional<std::uint64_t> bytes)>;

/// The folder handed to the child at position `index`, or null past the last one handed over
/// so far. The text must stay where it is while the child runs.
using FolderAt = std::function<const std::string*(std::size_t index)>;

/// Each folder's apparent size in bytes, as a `du -sb` of that folder alone gives it. One du
/// child reads the folders from `folder_input` (taken over: NUL-ended names that the caller
/// writes while the child runs, see core/child_input) and measures each as it arrives;
/// `folder_at` names them. Outcomes are reported in the order the folders were handed over,
/// as du finishes each, and each must come within `per_folder_limit` of the one before (the
/// first, of the child's start), waiting for the next name included. A folder du reports an
/// error for gets nothing, as a run of its own would have failed; a child that cannot start,
/// fails or runs out of time leaves nothing for each folder it has not reported. Hard links
/// are counted per link (see disk_usage.cpp).
void du_streamed_folder_bytes(core::UniqueFd folder_input, const FolderAt& folder_at,
                              std::chrono::milliseconds per_folder_limit,
                              const FolderBytesHandler& on_folder);

}  // namespace tarnwick::storage

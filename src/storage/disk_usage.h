#pragma once
// The one way the program runs du: storage usage, copy verification and the size cache.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::storage {

/// The unit of du's total: `-sk` counts 1024-byte blocks, `-sb` apparent bytes.
enum class DuUnit { kibibytes, bytes };

/// du's total for `path` in `unit`, run under `timeout <limit_secs>` when a limit is given.
/// Nothing when du cannot start, fails or runs out of time, or its first word is no count.
std::optional<std::uint64_t> du_total(const std::string& path, DuUnit unit,
                                      std::optional<unsigned> limit_secs);

}  // namespace tarnwick::storage

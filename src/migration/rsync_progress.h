#pragma once
// Reading the overall percentage out of one of rsync's `--info=progress2` status lines.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::migration {

/// The leftmost "<digits>%" of a status line. Nothing when the line has none, its digits do
/// not parse, or the line is not UTF-8 (a file name in another encoding).
std::optional<std::int64_t> rsync_percent(std::string_view line);

}  // namespace tarnwick::migration

#pragma once
// game-sizes.json: the measured folder sizes kept between runs, read and written whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::lutris {

/// The one format version read and written; any other version reads as an empty cache.
inline constexpr std::uint32_t kCacheVersion = 2;

/// One measured folder.
struct CacheEntry {
  std::string stamp;              ///< folder_stamp when measured
  std::uint64_t bytes = 0;        ///< as `du -sb` reported it
  std::uint64_t measured_at = 0;  ///< seconds since 1970

  bool operator==(const CacheEntry&) const = default;
};

struct Cache {
  std::uint32_t version = kCacheVersion;
  std::map<std::string, CacheEntry> entries;     ///< by folder path
  std::map<std::string, std::uint64_t> pending;  ///< scope to folders left unmeasured
};

/// game-sizes.json inside size_cache_dir.
std::string cache_file_path();

/// The cache a file's text holds, or nothing when the text is not a version-2 cache: not one
/// JSON value, a required member missing, a member of the wrong type or a member name given
/// twice in one object. Members with other names are ignored; `pending` may be absent.
std::optional<Cache> parse_cache(std::string_view text);

/// The file's text: two-space indented, members in the order version, entries, pending and
/// stamp, bytes, measured_at, without a newline after the closing brace.
std::string cache_file_text(const Cache& cache);

/// The stored cache. Never fails: a missing, unreadable, oversized, malformed or foreign
/// file reads as the empty cache.
Cache load_cache();

/// Replaces the file with `cache`, making its folder first. On failure the old file stays
/// whole (or missing), so readers see the previous cache.
core::Result<void> save_cache(const Cache& cache);

}  // namespace tarnwick::lutris

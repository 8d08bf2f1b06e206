#pragma once
// The user's collections as Steam's cloud storage file keeps them: records
// ["user-collections.<id>", {"is_deleted", "value", "timestamp", "version", ...}] in one array.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace tarnwick::steam {

/// Takes `app_id` out of the "added" list of every live collection record of the cloud file
/// at `path` and rewrites the file when a record changed; a changed record gets `now` (seconds
/// since the epoch) as its "timestamp" and "version". Records marked deleted, and records
/// whose "value" does not parse, stay as they are. Gives the changed records' keys in file
/// order; none when the file is missing or holds no array. Fails with the reason.
core::Result<std::vector<std::string>> remove_from_cloud_collections(const std::string& path,
                                                                     std::uint32_t app_id,
                                                                     std::int64_t now);

/// The same edit on the file's text in memory: `text` is replaced by the new file text only
/// when a record changed.
core::Result<std::vector<std::string>> remove_from_cloud_records(std::string& text,
                                                                 std::uint32_t app_id,
                                                                 std::int64_t now);

}  // namespace tarnwick::steam

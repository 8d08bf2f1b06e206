#pragma once
// The folders of records of work in progress (moves-started/, removals-started/): one JSON file
// per piece of work, named by number, until the work is done.

#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::core {

/// A record name no other record in `dir` has, set aside ones included: one more than the
/// highest number in use, or, once that is the highest number there is, the lowest free one.
/// Never a name in use, so a new record never replaces another.
std::string next_record_path(const std::string& dir);

/// The records in `dir` ("<n>.json"), in name order; none when it cannot be read.
std::vector<std::string> record_paths(const std::string& dir);

/// The most a record may hold: a removal's lists every folder it reached.
inline constexpr std::size_t kRecordLimit = 4 * 1024 * 1024;

/// The record's JSON, read up to kRecordLimit bytes.
Result<Json> read_record(const std::string& path);

/// Renames a record that must not be carried out to "<record>.rejected", where no later command
/// reads it but a person still can; the new path.
std::string set_aside_record(const std::string& record);

}  // namespace tarnwick::core

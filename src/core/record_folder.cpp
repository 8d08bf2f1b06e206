#include "core/record_folder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/paths.h"

namespace tarnwick::core {

namespace {

/// The number a record's name begins with ("12.json", "12.json.rejected"), when it has one
/// that fits. A longer one can never be the name of a number this folder hands out.
std::optional<std::uint64_t> record_number(std::string_view name) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc{}) return std::nullopt;
  return number;
}

/// The lowest number from 1 that no record has: the way on once the highest is taken.
std::uint64_t lowest_free(const std::set<std::uint64_t>& used) {
  std::uint64_t number = 1;
  for (auto at = used.lower_bound(1); at != used.end() && *at == number; ++at) ++number;
  return number;
}

}  // namespace

std::string next_record_path(const std::string& dir) {
  std::set<std::uint64_t> used;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (auto number = record_number(entry->path().filename().native())) used.insert(*number);
  }
  const std::uint64_t highest = used.empty() ? 0 : *used.rbegin();
  const std::uint64_t next =
      highest < std::numeric_limits<std::uint64_t>::max() ? highest + 1 : lowest_free(used);
  return join_path(dir, std::to_string(next) + ".json");
}

std::vector<std::string> record_paths(const std::string& dir) {
  std::vector<std::string> records;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().extension() == ".json") records.push_back(entry->path().string());
  }
  std::ranges::sort(records);
  return records;
}

Result<Json> read_record(const std::string& path) {
  return parse_json(TRY(read_text_limited(path, kRecordLimit)));
}

std::string set_aside_record(const std::string& record) {
  const std::string kept = record + ".rejected";
  std::rename(record.c_str(), kept.c_str());
  return kept;
}

}  // namespace tarnwick::core

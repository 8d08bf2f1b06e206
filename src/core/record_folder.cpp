#include "core/record_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/paths.h"

namespace tarnwick::core {

std::string next_record_path(const std::string& dir) {
  unsigned long highest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    highest = std::max(highest, std::strtoul(entry->path().filename().c_str(), nullptr, 10));
  }
  return join_path(dir, std::to_string(highest + 1) + ".json");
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

Result<Json> read_record(const std::string& path, std::size_t limit) {
  return parse_json(TRY(read_text_limited(path, limit)));
}

std::string set_aside_record(const std::string& record) {
  const std::string kept = record + ".rejected";
  std::rename(record.c_str(), kept.c_str());
  return kept;
}

}  // namespace tarnwick::core

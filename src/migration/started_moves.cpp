#include "migration/started_moves.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/file_io.h"
#include "core/json_members.h"
#include "core/json_output.h"
#include "core/json_parse.h"
#include "core/paths.h"

namespace tarnwick::migration {
namespace {

using core::Json;

constexpr std::size_t kRecordLimit = 1024 * 1024;

/// A record name no other record has: one more than the highest number in use.
std::string next_record_path(const std::string& dir) {
  unsigned long highest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    highest = std::max(highest, std::strtoul(entry->path().stem().c_str(), nullptr, 10));
  }
  return core::join_path(dir, std::to_string(highest + 1) + ".json");
}

std::optional<StartedMove> move_of(const Json& record, const std::string& path) {
  if (!record.is_object()) return std::nullopt;
  auto folder = core::string_member(record, "folder");
  auto destination = core::string_member(record, "destination");
  auto name = core::string_member(record, "name");
  auto source_root = core::string_member(record, "sourceRoot");
  auto target_root = core::string_member(record, "targetRoot");
  if (!folder || !destination || !name || !source_root || !target_root) return std::nullopt;
  return StartedMove{.move = {.folder = *folder,
                               .destination = *destination,
                               .name = *name,
                               .source_root = *source_root,
                               .target_root = *target_root},
                     .fingerprint = core::string_member(record, "fingerprint").value_or(""),
                     .record = path};
}

}  // namespace

std::optional<std::string> record_started_move(const std::string& dir, const FolderMove& move,
                                               const std::string& fingerprint) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::string path = next_record_path(dir);
  const Json record = {{"folder", move.folder},         {"destination", move.destination},
                       {"name", move.name},             {"sourceRoot", move.source_root},
                       {"targetRoot", move.target_root}, {"fingerprint", fingerprint}};
  if (!core::replace_file(path, core::to_json_text(record) + "\n")) return std::nullopt;
  return path;
}

std::vector<StartedMove> started_moves(const std::string& dir) {
  std::vector<std::string> records;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().extension() == ".json") records.push_back(entry->path().string());
  }
  std::ranges::sort(records);
  std::vector<StartedMove> moves;
  for (const std::string& record : records) {
    auto text = core::read_text_limited(record, kRecordLimit);
    auto parsed = text ? core::parse_json(*text) : std::unexpected(text.error());
    auto move = parsed ? move_of(*parsed, record) : std::nullopt;
    if (move) moves.push_back(std::move(*move));
  }
  return moves;
}

void forget_started_move(const std::string& record) { core::remove_file_and_leftovers(record); }

std::string set_aside_started_move(const std::string& record, const std::string& why) {
  const std::string kept = record + ".rejected";
  std::rename(record.c_str(), kept.c_str());
  return "set aside the move record " + record + " as " + kept + ": " + why;
}

}  // namespace tarnwick::migration

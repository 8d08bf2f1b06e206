#include "migration/started_moves.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/json_members.h"
#include "core/json_output.h"
#include "core/record_folder.h"

namespace tarnwick::migration {
namespace {

using core::Json;

constexpr std::size_t kRecordLimit = 1024 * 1024;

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

core::Result<std::string> record_started_move(const std::string& dir, const FolderMove& move,
                                              const std::string& fingerprint) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::string path = core::next_record_path(dir);
  const Json record = {{"folder", move.folder},
                       {"destination", move.destination},
                       {"name", move.name},
                       {"sourceRoot", move.source_root},
                       {"targetRoot", move.target_root},
                       {"fingerprint", fingerprint}};
  TRY(core::replace_file(path, core::to_json_text(record) + "\n"));
  return path;
}

std::vector<StartedMove> started_moves(const std::string& dir) {
  std::vector<StartedMove> moves;
  for (const std::string& record : core::record_paths(dir)) {
    auto parsed = core::read_record(record, kRecordLimit);
    auto move = parsed ? move_of(*parsed, record) : std::nullopt;
    if (move) moves.push_back(std::move(*move));
  }
  return moves;
}

void forget_started_move(const std::string& record) { core::remove_file_and_leftovers(record); }

std::string set_aside_started_move(const std::string& record, const std::string& why) {
  return "set aside the move record " + record + " as " + core::set_aside_record(record) + ": " +
         why;
}

}  // namespace tarnwick::migration

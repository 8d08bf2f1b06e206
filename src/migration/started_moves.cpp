/*
 * Stores each started move as one JSON record file in a folder and reads the records back.
 * write_started_move writes the stage, both folders, the name and both roots, plus the fingerprint
 * once verified; started_moves parses every record and keeps those move_of accepts. Records are
 * removed with forget_started_move or renamed away with set_aside_started_move.
 */
#include "migration/started_moves.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/json_members.h"
#include "core/json_output.h"
#include "core/record_folder.h"

namespace tarnwick::migration {
namespace {

using core::Json;

constexpr const char* kCopying = "copying";
constexpr const char* kVerified = "verified";

/// The stage a record names; nothing for one it does not know.
std::optional<MoveStage> stage_of(const Json& record) {
  // A record with no "stage" member reads as verified; an unknown stage name such as "done" gives
  // nothing, which drops the whole record.
  if (!record.contains("stage")) return MoveStage::verified;
  const auto stage = core::string_member(record, "stage");
  if (stage == kVerified) return MoveStage::verified;
  if (*stage == kCopying) return MoveStage::copying;
  return std::nullopt;
}

std::optional<StartedMove> move_of(const Json& record, const std::string& path) {
  if (!record.is_object()) return std::nullopt;
  auto folder = core::string_member(record, "folder");
  auto destination = core::string_member(record, "destination");
  auto name = core::string_member(record, "name");
  auto source_root = core::string_member(record, "sourceRoot");
  auto target_root = core::string_member(record, "targetRoot");
  const auto stage = stage_of(record);
  // All five names and a known stage are required; the fingerprint alone may be missing and
  // becomes empty.
  if (!folder || !destination || !name || !source_root || !target_root || !stage)
    return std::nullopt;
  return StartedMove{.move = {.folder = *folder,
                              .destination = *destination,
                              .name = *name,
                              .source_root = *source_root,
                              .target_root = *target_root},
                     .stage = *stage,
                     .fingerprint = core::string_member(record, "fingerprint").value_or(""),
                     .record = path};
}

}  // namespace

std::string new_move_record(const std::string& dir) {
  std::error_code error;
  // Errors making the folder are ignored; the path is returned either way.
  std::filesystem::create_directories(dir, error);
  return core::next_record_path(dir);
}

core::Result<void> write_started_move(const StartedMove& started) {
  const FolderMove& move = started.move;
  Json record = {{"stage", started.stage == MoveStage::copying ? kCopying : kVerified},
                 {"folder", move.folder},
                 {"destination", move.destination},
                 {"name", move.name},
                 {"sourceRoot", move.source_root},
                 {"targetRoot", move.target_root}};
  // Only a verified record keeps the fingerprint; a copying record has none to check against.
  if (started.stage == MoveStage::verified) record["fingerprint"] = started.fingerprint;
  return core::replace_file(started.record, core::to_json_text(record) + "\n");
}

core::Result<std::string> record_started_move(const std::string& dir, const FolderMove& move,
                                              const std::string& fingerprint) {
  const std::string path = new_move_record(dir);
  // The record is written as verified from the start; on failure the error is returned instead of
  // the path.
  TRY(write_started_move(
      {.move = move, .stage = MoveStage::verified, .fingerprint = fingerprint, .record = path}));
  return path;
}

std::vector<StartedMove> started_moves(const std::string& dir) {
  std::vector<StartedMove> moves;
  for (const std::string& record : core::record_paths(dir)) {
    auto parsed = core::read_record(record);
    auto move = parsed ? move_of(*parsed, record) : std::nullopt;
    // A record that cannot be read or lacks a member is skipped without a message.
    if (move) moves.push_back(std::move(*move));
  }
  return moves;
}

void forget_started_move(const std::string& record) { core::remove_file_and_leftovers(record); }

std::string set_aside_started_move(const std::string& record, const std::string& why) {
  // set_aside_record performs the rename and gives the new name, which the message reports with
  // the reason.
  return "set aside the move record " + record + " as " + core::set_aside_record(record) + ": " +
         why;
}

}  // namespace tarnwick::migration

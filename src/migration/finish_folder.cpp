#include "migration/finish_folder.h"

#include "core/paths.h"
#include "storage/disk_usage.h"
#include "migration/lutris_rewrite.h"
#include "migration/ownership.h"
#include "migration/started_moves.h"
#include "migration/work_folders.h"

namespace tarnwick::migration {
namespace {

/// False when the copy fell short; an unknown comparison lets the move go on.
bool report_verification(const FolderMove& move, const core::ProgressSink& progress) {
  auto verification = verify_copy(move.folder, move.destination);
  if (!verification) return true;
  if (!verification->passed()) {
    progress({"Verification failed (" + std::to_string(verification->copy_kib) + " KB vs " +
                  std::to_string(verification->source_kib) + " KB)",
              std::nullopt, "error"});
    return false;
  }
  progress({"Verified (" + std::to_string(verification->percent) + "% of source copied)",
            std::nullopt, "verify"});
  return true;
}

/// False when a Lutris file pointing at the old place could not be changed.
bool report_lutris_rewrite(const FolderMove& move, const std::string& games_dir,
                           const core::ProgressSink& progress) {
  if (!core::is_existing_dir(games_dir)) return true;
  auto rewritten = rewrite_lutris_paths(games_dir, move.folder, move.destination);
  if (!rewritten) {
    progress({"Could not update Lutris config " + rewritten.error().file + ": " +
                  rewritten.error().error,
              std::nullopt, "error"});
    return false;
  }
  progress({"Updated Lutris config paths", std::nullopt, "config"});
  return true;
}

/// Whether a recorded move's copy may still take the old one's place. It was verified before it
/// was recorded, and is measured again in case it was changed since; an unknown measure lets
/// it go on, as in a move.
bool copy_still_whole(const FolderMove& move) {
  if (!core::is_existing_dir(move.destination)) return false;
  if (!core::path_exists(move.folder)) return true;
  auto verification = verify_copy(move.folder, move.destination);
  return !verification || verification->passed();
}

}  // namespace

std::optional<Verification> verify_copy(const std::string& source, const std::string& copy) {
  auto source_kib = storage::du_total(source, storage::DuUnit::kibibytes, std::nullopt);
  auto copy_kib = storage::du_total(copy, storage::DuUnit::kibibytes, std::nullopt);
  if (!source_kib || !copy_kib || *source_kib == 0) return std::nullopt;
  // Divided first where the product would overflow; sizes that large lose nothing that matters.
  std::uint64_t percent = *copy_kib <= UINT64_MAX / 100 ? *copy_kib * 100 / *source_kib
                                                        : *copy_kib / *source_kib * 100;
  return Verification{.copy_kib = *copy_kib, .source_kib = *source_kib, .percent = percent};
}

bool finish_folder(const FolderMove& move, const MoveRecords& records,
                   const core::ProgressSink& progress) {
  if (!report_verification(move, progress)) return false;
  // Whatever a killed copy left there is no part of any file the verified copy needs.
  clear_work_folder(move.target_root);
  // The copy is complete whoever owns it; a failed chown leaves rsync's ownership.
  (void)give_to_user(ownership_argument(), move.destination);
  std::optional<std::string> record;
  if (!records.started_dir.empty()) record = record_started_move(records.started_dir, move);
  return finish_verified_move(move, records.games_dir, record, progress);
}

bool finish_verified_move(const FolderMove& move, const std::string& games_dir,
                          const std::optional<std::string>& record,
                          const core::ProgressSink& progress) {
  const bool rewritten = report_lutris_rewrite(move, games_dir, progress);
  // A failed removal leaves the old folder (or what remains of it) and is no failure of the
  // move: the games already point at the copy.
  if (rewritten && remove_old_copy(move.folder, move.source_root)) {
    progress({"Removed old copy of " + move.name, 100, "progress"});
  }
  // Only a move killed on the way is left for the next one to finish.
  if (record) forget_started_move(*record);
  return rewritten;
}

void finish_started_moves(const MoveRecords& records, const core::ProgressSink& progress) {
  if (records.started_dir.empty()) return;
  for (const StartedMove& started : started_moves(records.started_dir)) {
    if (copy_still_whole(started.move)) {
      (void)finish_verified_move(started.move, records.games_dir, started.record, progress);
    } else {
      forget_started_move(started.record);
    }
  }
}

}  // namespace tarnwick::migration

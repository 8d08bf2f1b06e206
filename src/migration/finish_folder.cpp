#include "migration/finish_folder.h"

#include "core/dead_mounts.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "lutris/game_database.h"
#include "lutris/path_cache.h"
#include "migration/copy_verification.h"
#include "migration/folder_fingerprint.h"
#include "migration/lutris_rewrite.h"
#include "migration/ownership.h"
#include "migration/share_walks.h"
#include "migration/started_moves.h"
#include "migration/work_folders.h"
#include "storage/path_spelling.h"

namespace tarnwick::migration {
namespace {

/// What differs between the copy and its source: the count of files first, since a copy
/// with a file more or less can hold as many kilobytes.
std::string verification_failure(const Verification& verification) {
  const auto [source, copy] = verification;
  if (copy.files != source.files) {
    return "Verification failed (" + std::to_string(copy.files) + " files vs " +
           std::to_string(source.files) + " files)";
  }
  return "Verification failed (" + std::to_string(copy.bytes / 1024) + " KB vs " +
         std::to_string(source.bytes / 1024) + " KB)";
}

/// Reports a verified copy; fails when the copy differs from the source, or either cannot be
/// read whole.
core::Result<void> check_copy(const FolderMove& move, const core::ProgressSink& progress) {
  auto verification = verification_on(move.share, move.folder, move.destination);
  if (!verification) {
    if (verification.error().kind() == core::ErrorKind::silent)
      return core::fail("Verification failed (" + verification.error().message() + ")");
    return core::fail("Verification failed (cannot read " + verification.error().message() + ")");
  }
  if (!verification->passed()) return core::fail(verification_failure(*verification));
  // An empty folder has nothing to compare.
  if (verification->source.files > 0) {
    progress({"Verified (" + std::to_string(verification->percent()) + "% of source copied)",
              std::nullopt, core::ProgressEventType::verify});
  }
  return {};
}

/// Fails when the copy could not be written to its disk: a battery that dies or a card pulled
/// right after the old copy is gone must not take files of the new one with it.
core::Result<void> flush_copy(const FolderMove& move) {
  if (auto flushed = core::flush_file_system(move.destination); !flushed) {
    return std::unexpected(
        flushed.error().prefixed("Could not flush the copy of " + move.name + " to its disk: "));
  }
  return {};
}

/// Points Lutris's game files at the copy and reports it; fails when a file pointing at the old
/// place could not be changed.
core::Result<void> point_game_files_at_copy(const FolderMove& move, const std::string& games_dir,
                                            const core::ProgressSink& progress) {
  if (!core::is_existing_dir(games_dir)) return {};
  auto rewritten = rewrite_lutris_paths(games_dir, move.folder, move.destination);
  if (!rewritten) {
    return std::unexpected(rewritten.error().prefixed("Could not update Lutris config "));
  }
  progress({"Updated Lutris config paths", std::nullopt, core::ProgressEventType::config});
  return {};
}

/// Points all Lutris remembers of the old place at the copy: the database first, so a Lutris
/// holding it leaves everything as it was; then the game files; then the path cache, without
/// which Lutris shows the game as missing.
core::Result<void> point_lutris_at_copy(const FolderMove& move,
                                        const lutris::LutrisInstallation& lutris,
                                        const core::ProgressSink& progress) {
  TRY(lutris::move_game_directories(lutris.db_path, move.folder, move.destination));
  TRY(point_game_files_at_copy(move, lutris.games_dir, progress));
  if (auto moved =
          lutris::move_path_cache_entries(lutris.path_cache, move.folder, move.destination);
      !moved) {
    return std::unexpected(moved.error().prefixed("Could not update Lutris path cache: "));
  }
  return {};
}

/// Removes the old copy where the safety rule finds it; one the rule refuses stays.
bool remove_judged_old_copy(const FolderMove& move, const storage::FolderSafety& safety) {
  auto judged = safety.judge(move.folder);
  return judged && work_on(move.share, [&] {
                     return remove_old_copy(judged->resolved(), judged->resolved_root);
                   }).has_value();
}

/// Keeps the record of a move that cannot be finished now as a copy begun: the copy stays the
/// program's own, for the next move of the folder to carry on. A copy that is gone leaves
/// nothing to record.
void keep_as_copy_begun(const core::DeadMounts& dead, const FolderMove& move,
                        const std::string& record) {
  if (!core::entry_exists(dead, move.destination) ||
      !write_started_move({.move = move, .stage = MoveStage::copying, .record = record})) {
    forget_started_move(record);
  }
}

/// The steps after the copy was verified and is on its disk: Lutris pointed at the copy, the old
/// copy removed, and then the move's record (if any) dropped. Fails when a Lutris file could
/// not be changed; the record then says the copy was only begun.
core::Result<void> finish_verified_move(const FolderMove& move, const MoveRecords& records,
                                        const std::optional<std::string>& record,
                                        const core::ProgressSink& progress) {
  auto rewritten = point_lutris_at_copy(move, records.lutris, progress);
  // A failed removal leaves the old folder (or what remains of it) and is no failure of the
  // move: the games already point at the copy.
  if (rewritten && remove_judged_old_copy(move, records.safety)) {
    progress({"Removed old copy of " + move.name, 100, core::ProgressEventType::progress});
  }
  if (record) {
    if (rewritten) {
      forget_started_move(*record);
    } else {
      keep_as_copy_begun(records.safety.dead(), move, *record);
    }
  }
  return rewritten;
}

/// Records the verified move until its old copy is gone, in the record of its copy when it has
/// one; the record's path. Fails when the old folder has no fingerprint, without which a record
/// could never be finished safely, or the record cannot be written.
core::Result<std::string> record_verified_move(const FolderMove& move,
                                               const std::string& started_dir,
                                               const std::optional<std::string>& copy_record) {
  const std::string fingerprint = TRY(fingerprint_on(move.share, move.folder));
  const std::string path = copy_record.value_or(new_move_record(started_dir));
  TRY(write_started_move(
      {.move = move, .stage = MoveStage::verified, .fingerprint = fingerprint, .record = path}));
  return path;
}

/// Why a record must not be carried out: a folder it names fails the safety rule, the two hold
/// each other, or it keeps no fingerprint to prove the old folder unchanged.
std::optional<std::string> record_fault(const StartedMove& started,
                                        const storage::FolderSafety& safety) {
  const FolderMove& move = started.move;
  for (const std::string& folder : {move.folder, move.destination}) {
    if (!safety.judge(folder)) return "its folder " + folder + " is not a game folder";
  }
  if (storage::paths_overlap(storage::resolve_path(safety.dead(), move.folder),
                             storage::resolve_path(safety.dead(), move.destination))) {
    return "its copy and its old folder hold each other";
  }
  if (started.fingerprint.empty()) return "it keeps no fingerprint of the old folder";
  return std::nullopt;
}

/// Whether a recorded move's copy may still take the old one's place. It was verified before it
/// was recorded, and is compared again in case it was changed since.
bool copy_still_whole(const core::DeadMounts& dead, const FolderMove& move) {
  if (!core::is_existing_dir(dead, move.destination)) return false;
  if (!core::path_exists(dead, move.folder)) return true;
  auto verification = verify_copy(move.folder, move.destination);
  return verification && verification->passed();
}

/// Whether the old folder holds what it held when its copy was verified; a folder already
/// gone was being deleted by the killed move.
bool old_folder_unchanged(const core::DeadMounts& dead, const StartedMove& started) {
  if (!core::entry_exists(dead, started.move.folder)) return true;
  return folder_fingerprint(started.move.folder) == started.fingerprint;
}

}  // namespace

core::Result<void> finish_folder(const FolderMove& move, const MoveRecords& records,
                                 const std::optional<std::string>& copy_record,
                                 const core::ProgressSink& progress) {
  TRY(check_copy(move, progress));
  // Whatever a killed copy left there is no part of any file the verified copy needs.
  clear_work_folder(move.target_root);
  TRY(work_on(move.share, [&]() -> core::Result<void> {
    // The copy is complete whoever owns it; a failed chown leaves rsync's ownership.
    if (move.keeps_owners) (void)give_to_user(ownership_argument(), move.destination);
    return flush_copy(move);
  }));
  std::optional<std::string> record = copy_record;
  // A move whose record cannot be made goes on unrecorded.
  if (!records.started_dir.empty()) {
    if (auto recorded = record_verified_move(move, records.started_dir, copy_record))
      record = std::move(*recorded);
  }
  return finish_verified_move(move, records, record, progress);
}

void finish_started_moves(const MoveRecords& records, const core::ProgressSink& progress) {
  if (records.started_dir.empty()) return;
  for (const StartedMove& started : started_moves(records.started_dir)) {
    // Left for a run that can reach both places.
    const core::DeadMounts& dead = records.safety.dead();
    if (dead.is_fenced(started.move.folder) || dead.is_fenced(started.move.destination)) continue;
    if (started.stage == MoveStage::copying) {
      // Kept for the next move of its folder to carry on, while there is a copy to carry on.
      if (!core::entry_exists(dead, started.move.destination)) forget_started_move(started.record);
    } else if (auto fault = record_fault(started, records.safety)) {
      records.diagnostic(set_aside_started_move(started.record, *fault));
    } else if (!old_folder_unchanged(dead, started)) {
      progress({"Left " + started.move.folder +
                    " where it is: it changed after it was copied; move it again to finish",
                std::nullopt, core::ProgressEventType::progress});
      keep_as_copy_begun(dead, started.move, started.record);
    } else if (!copy_still_whole(dead, started.move)) {
      keep_as_copy_begun(dead, started.move, started.record);
    } else if (auto finished =
                   finish_verified_move(started.move, records, started.record, progress);
               !finished) {
      progress({finished.error().message(), std::nullopt, core::ProgressEventType::error});
    }
  }
}

}  // namespace tarnwick::migration

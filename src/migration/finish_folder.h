#pragma once
// After a folder's copy: verify it, give it to the user, point Lutris at it, drop the old one.

#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/progress.h"
#include "lutris/installation.h"
#include "migration/folder_move.h"
#include "storage/folder_safety.h"

namespace tarnwick::migration {

/// What of Lutris's a move points at the copy, where it keeps the records of moves not finished yet
/// (started_moves.h; empty keeps none), the rule an old copy passes before it is deleted, and
/// where it says that it set a record aside.
struct MoveRecords {
  lutris::LutrisInstallation lutris;
  std::string started_dir;
  const storage::FolderSafety& safety;
  std::function<void(const std::string&)> diagnostic = [](const std::string&) {};
};

/// The steps after a successful copy, each reported through `progress`; `copy_record` is the
/// record of the copy begun, if it has one, which then records the move to its end. Fails, with
/// the text of the folder's "error" event, when the copy fell short or could not be flushed to
/// its disk, or what of Lutris's names the old folder (its database, game files and path cache)
/// could not be pointed at the copy. In each case the old folder stays, so nothing the games
/// rely on is lost, and the copy stays recorded as begun.
core::Result<void> finish_folder(const FolderMove& move, const MoveRecords& records,
                                 const std::optional<std::string>& copy_record,
                                 const core::ProgressSink& progress);

/// Finishes the recorded moves that a killed command left: each whose old folder still holds
/// exactly what was copied and whose copy is still whole; the others are kept as copies begun.
/// A record whose folders fail the safety rule is set aside; one of a copy begun whose copy is
/// gone is dropped.
void finish_started_moves(const MoveRecords& records, const core::ProgressSink& progress);

}  // namespace tarnwick::migration

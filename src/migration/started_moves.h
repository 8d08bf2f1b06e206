#pragma once
// A folder whose copy was verified and whose old copy is not gone yet. Lutris is pointed at
// the copy and then the old copy is deleted; a move killed between the two would leave a whole
// second copy that no game points at and no later move visits. The record of each such move,
// kept in the configuration folder until its old copy is gone, lets the next move finish it.
//
// A record is a hint, never an authority: it keeps the fingerprint of the old folder as it was
// copied, so a folder the player went on using is never deleted for a stale copy, and both of
// its folders must pass the folder safety rule again before anything is touched.

#include <string>
#include <vector>

#include "core/error.h"
#include "migration/folder_move.h"

namespace tarnwick::migration {

/// How far a recorded move got. A copy begun is recorded before rsync starts, so that a copy
/// cut short is known for the program's own and carried on, never taken for a folder of
/// someone else's; a verified copy is recorded before Lutris is pointed at it.
enum class MoveStage { copying, verified };

/// A recorded move and the file that records it.
struct StartedMove {
  FolderMove move;
  MoveStage stage = MoveStage::verified;
  std::string fingerprint;  ///< folder_fingerprint of the old folder when its copy was verified
  std::string record;
};

/// A path for a new record in `dir`, which is made when missing.
std::string new_move_record(const std::string& dir);

/// Writes the record of `started` at `started.record`, crash-safe.
core::Result<void> write_started_move(const StartedMove& started);

/// Records the verified move in a new record in `dir`; the record's path. A move whose record
/// could not be written goes on unrecorded, as it did before records existed.
core::Result<std::string> record_started_move(const std::string& dir, const FolderMove& move,
                                              const std::string& fingerprint);

/// The moves recorded in `dir`, in record order; nothing of a record that cannot be read as
/// one (`fingerprint` empty when it has none). A record without a stage was written before
/// copies were recorded: only verified moves were.
std::vector<StartedMove> started_moves(const std::string& dir);

void forget_started_move(const std::string& record);

/// Renames the record to "<record>.rejected", where no later move reads it; the message that
/// says so.
std::string set_aside_started_move(const std::string& record, const std::string& why);

}  // namespace tarnwick::migration

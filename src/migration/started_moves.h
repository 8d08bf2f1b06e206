#pragma once
// A folder whose copy was verified and whose old copy is not gone yet. Lutris is pointed at
// the copy and then the old copy is deleted; a move killed between the two would leave a whole
// second copy that no game points at and no later move visits. The record of each such move,
// kept in the configuration folder until its old copy is gone, lets the next move finish it.

#include <optional>
#include <string>
#include <vector>

#include "migration/finish_folder.h"

namespace tarnwick::migration {

/// A recorded move and the file that records it.
struct StartedMove {
  FolderMove move;
  std::string record;
};

/// Records the move in `dir` (crash-safe); the record's path, or nothing when it could not be
/// written (the move then goes on unrecorded, as it did before records existed).
std::optional<std::string> record_started_move(const std::string& dir, const FolderMove& move);

/// The moves recorded in `dir` that could be read, in record order.
std::vector<StartedMove> started_moves(const std::string& dir);

void forget_started_move(const std::string& record);

}  // namespace tarnwick::migration

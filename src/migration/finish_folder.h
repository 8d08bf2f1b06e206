#pragma once
// After a folder's copy: verify it, give it to the user, point Lutris at it, drop the old one.

#include <cstdint>
#include <optional>
#include <string>

#include "core/progress.h"

namespace tarnwick::migration {

/// The folder and its copy, as `migrate_dirs` moves them.
struct FolderMove {
  std::string folder;       ///< the old place, as given
  std::string destination;  ///< the copy
  std::string name;         ///< the folder's name, for messages
  std::string source_root;  ///< the storage root that holds `folder`
  std::string target_root;  ///< the storage root the copy goes to
};

/// Whether the copy holds at least 98% of the source's KiB; nothing when either size is
/// unknown or the source is empty.
struct Verification {
  std::uint64_t copy_kib = 0;
  std::uint64_t source_kib = 0;
  std::uint64_t percent = 0;
  bool passed() const { return percent >= 98; }
};
std::optional<Verification> verify_copy(const std::string& source, const std::string& copy);

/// Where a move finds Lutris's game files and keeps the records of moves not finished yet
/// (started_moves.h; empty keeps none).
struct MoveRecords {
  std::string games_dir;
  std::string started_dir;
};

/// The steps after a successful copy, each reported through `progress`. Returns false when the
/// folder failed: the copy fell short, or a Lutris file that points at it could not be changed.
/// In both cases the old folder stays, so nothing the games rely on is lost.
bool finish_folder(const FolderMove& move, const MoveRecords& records,
                   const core::ProgressSink& progress);

/// The steps after the copy was verified: Lutris pointed at the copy, the old copy removed, and
/// then the move's record (if any) dropped. False when a Lutris file could not be changed.
bool finish_verified_move(const FolderMove& move, const std::string& games_dir,
                          const std::optional<std::string>& record,
                          const core::ProgressSink& progress);

/// Finishes the recorded moves that a killed command left: each whose copy is still whole.
void finish_started_moves(const MoveRecords& records, const core::ProgressSink& progress);

}  // namespace tarnwick::migration

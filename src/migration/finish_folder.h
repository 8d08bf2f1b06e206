#pragma once
// After a folder's copy: verify it, give it to the user, point Lutris at it, drop the old one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/progress.h"
#include "storage/folder_safety.h"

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
/// (started_moves.h; empty keeps none), the rule an old copy passes before it is deleted, and
/// where it says that it set a record aside.
struct MoveRecords {
  std::string games_dir;
  std::string started_dir;
  const storage::FolderSafety& safety;
  std::function<void(const std::string&)> diagnostic = [](const std::string&) {};
};

/// The steps after a successful copy, each reported through `progress`. Returns false when the
/// folder failed: the copy fell short or could not be flushed to its disk, or a Lutris file
/// that points at it could not be changed. In each case the old folder stays, so nothing the
/// games rely on is lost.
bool finish_folder(const FolderMove& move, const MoveRecords& records,
                   const core::ProgressSink& progress);

/// Finishes the recorded moves that a killed command left: each whose old folder still holds
/// exactly what was copied and whose copy is still whole. A record whose folders fail the
/// safety rule is set aside.
void finish_started_moves(const MoveRecords& records, const core::ProgressSink& progress);

}  // namespace tarnwick::migration

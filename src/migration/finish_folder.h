#pragma once
// After a folder's copy: verify it, give it to the user, point Lutris at it, drop the old one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/progress.h"
#include "lutris/installation.h"
#include "migration/content_totals.h"
#include "storage/folder_safety.h"

namespace tarnwick::migration {

/// The folder and its copy, as `migrate_dirs` moves them.
struct FolderMove {
  std::string folder;        ///< the old place, as given
  std::string destination;   ///< the copy
  std::string name;          ///< the folder's name, for messages
  std::string source_root;   ///< the storage root that holds `folder`
  std::string target_root;   ///< the storage root the copy goes to
  bool keeps_owners = true;  ///< FAT and exFAT keep none, so the copy is not given to the user
  /// The id of a volume of the move that may stop answering (a share), if any: the walks over
  /// its folders then run watched (share_walks.h).
  std::optional<std::string> share;
};

/// The content of the source and of its copy (see content_totals): the copy passes when it
/// holds as many regular files as the source, of as many bytes. Allocated blocks are no measure:
/// they differ between file systems for the same files.
struct Verification {
  ContentTotals source;
  ContentTotals copy;
  bool passed() const { return copy == source; }
  /// The copy's bytes in percent of the source's, rounded down; 100 for an empty source.
  std::uint64_t percent() const;
};
/// Fails with the entry of either tree that could not be read.
core::Result<Verification> verify_copy(const std::string& source, const std::string& copy);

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

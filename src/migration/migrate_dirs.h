#pragma once
// Moving a group's install folders to another storage location, one folder at a time.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/progress.h"
#include "lutris/installation.h"
#include "storage/answering_volumes.h"
#include "storage/folder_safety.h"
#include "storage/storage_roots.h"

namespace tarnwick::migration {

struct MigrationRequest {
  std::vector<std::string> folders;  ///< the group's install folders
  std::string target_key;            ///< a key of `roots`
  storage::StorageRoots roots;
  storage::MountPaths mount_paths;         ///< volume key to mount path: never a folder to move
  lutris::LutrisInstallation lutris;       ///< what of Lutris's is pointed at the new places
  std::vector<std::string> mounted_roots;  ///< whose work folders hold nothing of a live command
  std::set<std::string> shares;            ///< keys of volumes that may stop answering
  std::string started_dir;                 ///< records of moves not finished yet; empty keeps none
  /// Where it says that it set a record of a move aside (for standard error).
  std::function<void(const std::string&)> diagnostic = [](const std::string&) {};
};

/// Checks, copies, verifies and finishes each folder, reporting through `progress`. A failed
/// or refused folder gets an "error" event and does not stop the others; when any failed, the
/// whole fails with "Migration completed with errors". The caller holds the writer lock: moves
/// that a killed command left are finished first, and what it left in the mounted roots' work
/// folders is deleted. Nothing on a volume `health` found silent is touched, and a share target
/// is asked again before work on it.
core::Result<void> migrate_dirs(const MigrationRequest& request, storage::VolumeHealth& health,
                                const core::ProgressSink& progress);

}  // namespace tarnwick::migration

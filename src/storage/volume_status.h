#pragma once
// The live state of a configured volume and the rule that says whether games can move.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json_output.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {

/// Whether the volume is there and games can be written to it.
struct VolumeState {
  bool mounted = false;
  bool writable = false;
};

/// A configured entry with its live file system and state.
struct VolumeStatus {
  VolumeEntry entry;  ///< fstype and source replaced by the live ones when a mount matches
  VolumeState state;
  bool has_permanent_mount = false;
};

Json to_json(const VolumeStatus& status);

struct MigrationAvailability {
  bool available = false;
  std::optional<std::string> reason;  ///< set exactly when not available
};

/// Sets `migrationAvailable` and `migrationUnavailableReason` (null when available).
void add_migration_members(Json& object, const MigrationAvailability& migration);

/// Mounted: for a non-local volume with a mount path, `mountpoint -q` says so, or the mount
/// folder (else the root folder) exists; otherwise the root folder or its parent exists.
bool is_volume_mounted(const VolumeEntry& entry);

/// Mounted, and the real user may write to the root folder (its parent when it is missing).
bool is_volume_writable(const VolumeEntry& entry, bool mounted);

/// Both probes, running `mountpoint` once.
VolumeState probe_volume_state(const VolumeEntry& entry);

/// The entry with its live file system (from `filesystems`, see list_filesystems), its state
/// and whether its mount is declared permanently (`permanent_targets`).
VolumeStatus annotate_volume(const VolumeEntry& entry, const std::set<std::string>& permanent_targets,
                             const std::vector<Json>& filesystems);

/// Counts enabled volumes that are writable: games need two places to move between.
bool counts_for_migration(const VolumeEntry& entry, const VolumeState& state);
MigrationAvailability migration_availability(std::size_t volumes_counting);

}  // namespace tarnwick::storage

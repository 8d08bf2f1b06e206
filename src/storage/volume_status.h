#pragma once
// The live state of a configured volume and the rule that says whether games can move.

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dead_mounts.h"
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

/// How long a probe of a volume (`mountpoint`, `df`) may take before the volume counts as
/// gone: a dead network share must not hang a listing.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{5000};

/// Whether a file system is mounted at `mount_path`: `mountpoint -q` decides (past its time
/// limit: not mounted); only when it cannot be started does an existing mount folder (else
/// `fallback_folder`, when given) count.
bool is_mount_path_mounted(const core::DeadMounts& dead, const std::string& mount_path,
                           const std::string& fallback_folder = {});

/// The one answer to "is this storage mounted?". For a non-local volume with a mount path,
/// `mountpoint -q` decides (past its time limit: not mounted); only when it cannot be started
/// does the mount folder (else the root folder) existing count. Otherwise the root folder or
/// its parent exists. A path holding a NUL character is never mounted.
bool is_volume_mounted(const core::DeadMounts& dead, const VolumeEntry& entry);

/// Mounted, and the real user may write to the root folder (its parent when it is missing).
bool is_volume_writable(const core::DeadMounts& dead, const VolumeEntry& entry, bool mounted);

/// Both probes, running `mountpoint` once.
VolumeState probe_volume_state(const core::DeadMounts& dead, const VolumeEntry& entry);

/// The entry with its live file system (from `filesystems`, see list_filesystems), its state
/// and whether its mount is declared permanently (`permanent_targets`).
VolumeStatus annotate_volume(const core::DeadMounts& dead, const VolumeEntry& entry,
                             const std::set<std::string>& permanent_targets,
                             const std::vector<Json>& filesystems);

/// Counts the enabled volumes that are writable: games need two places to move between.
class MigrationTally {
 public:
  void add(const VolumeEntry& entry, const VolumeState& state);
  MigrationAvailability availability() const;

 private:
  std::size_t counting_ = 0;
};

}  // namespace tarnwick::storage

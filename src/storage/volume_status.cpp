#include "storage/volume_status.h"

#include <unistd.h>

#include "core/json_members.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "storage/mounted_filesystems.h"
#include "storage/permanent_mounts.h"

namespace tarnwick::storage {
namespace {

bool parent_is_existing_dir(const core::DeadMounts& dead, const std::string& path) {
  auto parent = core::parent_path(path);
  return parent && core::is_existing_dir(dead, *parent);
}

/// `mountpoint -q`'s answer: its status decides, and one that outlives its limit (a hard
/// mounted share whose server is gone) says "not mounted". Nothing when it cannot start.
std::optional<bool> mountpoint_answer(const std::string& mount_path) {
  auto result = core::run_inherited({"mountpoint", "-q", mount_path}, kProbeTimeLimit);
  if (!result) return std::nullopt;
  return result->succeeded();
}

/// A path with a NUL in it names something else to every system call than to us.
bool holds_nul(const VolumeEntry& entry) {
  return entry.root_path.find('\0') != std::string::npos ||
         (entry.mount_path && entry.mount_path->find('\0') != std::string::npos);
}

/// The mount path in both spellings, as written and canonical, without the empty text.
std::set<std::string> mount_match_set(const core::DeadMounts& dead, const std::string& mount_path) {
  std::set<std::string> spellings{core::strip_trailing_slashes(mount_path)};
  if (auto canonical = core::normalize_path(dead, mount_path)) {
    spellings.insert(core::strip_trailing_slashes(*canonical));
  }
  spellings.erase("");
  return spellings;
}

/// A mount target's canonical spelling: its folder resolved, its own name kept. The kernel
/// names mounts by resolved paths already, and a stat of the target itself would wait for good
/// on a share that went away there, which need not be one of ours.
std::string canonical_mount_target(const core::DeadMounts& dead, const std::string& target) {
  auto parent = core::parent_path(target);
  if (!parent || parent->empty()) return target;
  const std::string name = target.substr(target.find_last_of('/') + 1);
  return core::join_path(core::normalize_path(dead, *parent).value_or(*parent), name);
}

/// The first real file system mounted at the mount path, in either spelling.
const Json* matching_filesystem(const core::DeadMounts& dead, const std::string& mount_path,
                                const std::vector<Json>& filesystems) {
  std::set<std::string> spellings = mount_match_set(dead, mount_path);
  for (const Json& filesystem : filesystems) {
    if (is_pseudo_filesystem(core::string_member(filesystem, "fstype").value_or(""))) continue;
    std::string target =
        core::strip_trailing_slashes(core::string_member(filesystem, "target").value_or(""));
    if (spellings.contains(target) || spellings.contains(canonical_mount_target(dead, target))) {
      return &filesystem;
    }
  }
  return nullptr;
}

void apply_live_filesystem(const core::DeadMounts& dead, VolumeEntry& entry,
                           const std::vector<Json>& filesystems) {
  if (!entry.mount_path) return;
  const Json* live = matching_filesystem(dead, *entry.mount_path, filesystems);
  if (live == nullptr) return;
  if (auto fstype = core::non_empty_string_member(*live, "fstype")) entry.fstype = fstype;
  if (auto source = core::non_empty_string_member(*live, "source")) entry.source = source;
}

bool is_declared_permanent(const core::DeadMounts& dead, const VolumeEntry& entry,
                           const std::set<std::string>& targets) {
  return (entry.mount_path && is_permanent_mount_point(dead, *entry.mount_path, targets)) ||
         targets.contains(core::strip_trailing_slashes(entry.root_path));
}

}  // namespace

Json to_json(const VolumeStatus& status) {
  Json object = to_json(status.entry);
  object["mounted"] = status.state.mounted;
  object["writable"] = status.state.writable;
  object["hasPermanentMount"] = status.has_permanent_mount;
  return object;
}

void add_migration_members(Json& object, const MigrationAvailability& migration) {
  object["migrationAvailable"] = migration.available;
  object["migrationUnavailableReason"] = core::optional_json(migration.reason);
}

bool is_mount_path_mounted(const core::DeadMounts& dead, const std::string& mount_path,
                           const std::string& fallback_folder) {
  if (mount_path.find('\0') != std::string::npos || dead.is_fenced(mount_path)) return false;
  // An empty mount folder is no mounted volume: games copied there would land on the
  // system disk and vanish under the card once it is back.
  if (auto answer = mountpoint_answer(mount_path)) return *answer;
  return core::is_existing_dir(dead, mount_path) ||
         (!fallback_folder.empty() && core::is_existing_dir(dead, fallback_folder));
}

bool is_volume_mounted(const core::DeadMounts& dead, const VolumeEntry& entry) {
  if (holds_nul(entry)) return false;
  if (entry.mount_path && entry.kind.is_mounted_by_mount_path()) {
    return is_mount_path_mounted(dead, *entry.mount_path, entry.root_path);
  }
  return core::is_existing_dir(dead, entry.root_path) ||
         parent_is_existing_dir(dead, entry.root_path);
}

bool is_volume_writable(const core::DeadMounts& dead, const VolumeEntry& entry, bool mounted) {
  if (!mounted) return false;
  std::string folder = entry.root_path;
  if (!core::is_existing_dir(dead, folder)) {
    if (auto parent = core::parent_path(folder)) folder = *parent;
  }
  // access() checks the real user, the one the user interface runs us as.
  return core::is_existing_dir(dead, folder) && ::access(folder.c_str(), W_OK) == 0;
}

VolumeState probe_volume_state(const core::DeadMounts& dead, const VolumeEntry& entry) {
  bool mounted = is_volume_mounted(dead, entry);
  return {.mounted = mounted, .writable = is_volume_writable(dead, entry, mounted)};
}

VolumeStatus annotate_volume(const core::DeadMounts& dead, const VolumeEntry& entry,
                             const std::set<std::string>& permanent_targets,
                             const std::vector<Json>& filesystems) {
  VolumeStatus status;
  status.entry = entry;
  apply_live_filesystem(dead, status.entry, filesystems);
  status.state = probe_volume_state(dead, status.entry);
  status.has_permanent_mount = is_declared_permanent(dead, entry, permanent_targets);
  return status;
}

void MigrationTally::add(const VolumeEntry& entry, const VolumeState& state) {
  if (entry.enabled && state.writable) ++counting_;
}

MigrationAvailability MigrationTally::availability() const {
  if (counting_ >= 2) return {.available = true, .reason = std::nullopt};
  if (counting_ == 1) return {.available = false, .reason = "Only one storage location configured"};
  return {.available = false, .reason = "No writable storage locations configured"};
}

}  // namespace tarnwick::storage

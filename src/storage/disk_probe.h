#pragma once
// Partitions of removable and data disks that could hold games, as lsblk reports them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/dead_mounts.h"
#include "core/json_output.h"

namespace tarnwick::storage {

/// One partition or logical volume offered for storage.
struct DiskEntry {
  core::Json name;  ///< lsblk's `name` value as it is; null when absent
  std::optional<std::int64_t> size;
  std::optional<std::string> fstype;  ///< letter case kept
  std::optional<std::string> label;
  std::optional<std::string> uuid;
  std::optional<std::string> mountpoint;
  std::optional<std::string> model;  ///< the nearest ancestor's when the device has none
  std::optional<std::string> tran;   ///< likewise
  bool hotplug = false;              ///< the device or an ancestor says so
  bool removable = false;            ///< likewise
  bool has_permanent_mount = false;
};

core::Json to_json(const DiskEntry& disk);

/// Runs lsblk once and keeps the partitions worth offering. Empty when lsblk is missing, fails
/// or prints something unexpected. `permanent_targets`: see permanent_mount_targets. A mount
/// point on the file systems of `dead` is not looked at.
std::vector<DiskEntry> probe_disks(const std::set<std::string>& permanent_targets,
                                   const core::DeadMounts& dead);

/// The kept partitions of lsblk's JSON output text (`-J -b -o NAME,SIZE,...`), in tree order:
/// removable media whether mounted or not, other disks only when mounted under a data root,
/// never whole disks, system mount points or swap, encryption and volume-group members.
std::vector<DiskEntry> parse_disks(std::string_view lsblk_output,
                                   const std::set<std::string>& permanent_targets,
                                   const core::DeadMounts& dead = core::DeadMounts());

}  // namespace tarnwick::storage

#pragma once
// Mount points declared to survive a reboot: /etc/fstab lines and systemd mount units.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/dead_mounts.h"

namespace tarnwick::storage {

inline constexpr const char* kFstabPath = "/etc/fstab";
inline constexpr const char* kSystemdUnitDir = "/etc/systemd/system";

/// A line of /etc/fstab that declares a mount: its first two fields.
struct FstabEntry {
  std::string source;
  std::string target;
};

/// The declaring lines of an fstab text, in order; blank lines, comments ("#" first) and lines
/// of fewer than two fields declare nothing.
std::vector<FstabEntry> fstab_entries(std::string_view text);

/// Each declared mount point as written and canonical, both without trailing slashes.
std::set<std::string> permanent_mount_targets(const std::string& fstab_path = kFstabPath,
                                              const std::string& unit_dir = kSystemdUnitDir);

/// Whether the mount point, as written or canonical (trailing slashes aside), is declared. A
/// mount point on the file systems of `dead` is only compared as written.
bool is_permanent_mount_point(const core::DeadMounts& dead, const std::string& mount_point,
                              const std::set<std::string>& targets);

}  // namespace tarnwick::storage

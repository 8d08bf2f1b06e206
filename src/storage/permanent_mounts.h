#pragma once
// Mount points declared to survive a reboot: /etc/fstab lines and systemd mount units.

#include <set>
#include <string>

namespace tarnwick::storage {

inline constexpr const char* kFstabPath = "/etc/fstab";
inline constexpr const char* kSystemdUnitDir = "/etc/systemd/system";

/// Each declared mount point as written and canonical, both without trailing slashes.
std::set<std::string> permanent_mount_targets(const std::string& fstab_path = kFstabPath,
                                              const std::string& unit_dir = kSystemdUnitDir);

/// Whether the mount point, as written or canonical (trailing slashes aside), is declared.
bool is_permanent_mount_point(const std::string& mount_point, const std::set<std::string>& targets);

}  // namespace tarnwick::storage

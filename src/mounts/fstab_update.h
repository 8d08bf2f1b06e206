#pragma once
// The /etc/fstab line of a plain disk: appended once, never beside another line for the same
// mount point.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::mounts {

/// One disk as /etc/fstab mounts it.
struct FstabDisk {
  std::string_view uuid;
  std::string_view where;
  std::string_view fstype;
};

/// The table's new text with the disk's line appended (after a newline the old text lacked),
/// or nothing when a line already mounts this disk at its mount point. When a line mounts
/// something else there, fails with "<fstab_path> already mounts <where> from <source>":
/// mounting anyway would bring up that other device where the volume is recorded.
core::Result<std::optional<std::string>> fstab_with_disk(std::string_view text,
                                                         std::string_view fstab_path,
                                                         const FstabDisk& disk);

/// Adds the disk's line to the table at `fstab_path` by a crash-safe replace. Errors:
/// "read <path>: <error>", "write <path>: <error>" and those of fstab_with_disk.
core::Result<void> add_fstab_line(const std::string& fstab_path, const FstabDisk& disk);

}  // namespace tarnwick::mounts

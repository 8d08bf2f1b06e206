#pragma once
// Mount definitions already in place for a mount path: an /etc/fstab line or a systemd mount
// unit. install_mount overwrites those that mount what the request mounts (its own, from an
// earlier run of the same request), never one that mounts something else there: an
// administrator wrote it, and the system may rely on it.

#include <string>
#include <string_view>

#include "core/error.h"
#include "mounts/request_checks.h"

namespace tarnwick::mounts {

/// What a request mounts where.
struct WantedMount {
  MountKind kind;
  std::string_view source;  ///< the disk's UUID, the NFS export or the SMB share
  std::string_view where;
};

/// Whether a definition's source (an fstab line's first field, a mount unit's What=) is the
/// wanted one: a disk as "UUID=<uuid>" or "/dev/disk/by-uuid/<uuid>", the UUID in either
/// letter case; a share exactly as the request gives it.
bool is_wanted_source(std::string_view source, const WantedMount& wanted);

/// Whether the fstab text mounts the wanted source at the mount point (trailing slashes
/// aside); the first line for the mount point counts, as for mount(8). Error, when that line
/// mounts something else: "<fstab_path> already mounts <where> from <source>".
core::Result<bool> fstab_mounts(std::string_view text, std::string_view fstab_path,
                                const WantedMount& wanted);

/// The same for a mount unit's text, by its last What= (systemd keeps the last assignment); a
/// unit without one (or whose last is empty) mounts nothing and may be replaced. Error:
/// "<unit_path> already mounts <where> from <What=>".
core::Result<void> check_mount_unit(std::string_view text, std::string_view unit_path,
                                    const WantedMount& wanted);

/// Refuses when the table at `fstab_path` or the mount unit at `mount_unit_path` mounts
/// something else at the mount point; a file that is not there defines nothing. Errors: those
/// above, "read <path>: <the system's error text>".
core::Result<void> check_existing_mounts(const std::string& fstab_path,
                                         const std::string& mount_unit_path,
                                         const WantedMount& wanted);

}  // namespace tarnwick::mounts

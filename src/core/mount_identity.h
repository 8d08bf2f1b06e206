#pragma once
// Which mount a file lies on, so that deletions can stop at another file system and a folder
// with something mounted on it can be told from an ordinary one.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/dead_mounts.h"
#include "core/error.h"

namespace tarnwick::core {

/// The device, and the mount id where the kernel tells it, so that a bind mount of the same
/// file system counts as another mount.
struct MountIdentity {
  dev_t device = 0;
  std::optional<std::uint64_t> mount_id;
  bool operator==(const MountIdentity&) const = default;
};

/// The mount of the open file `fd`; the system's error text when it cannot be read.
Result<MountIdentity> mount_identity(int fd);

/// The type of the file system `path` lies on, as the kernel's mount table names it ("ext4",
/// "fuseblk", "fuse.sshfs"); nothing when it cannot be told.
std::optional<std::string> file_system_type(const std::string& path);

/// Whether something is mounted on the folder `path`: its mount differs from its parent's.
/// A symbolic link, a missing path and "/" are no mount points here.
bool is_mount_point(const DeadMounts& dead, const std::string& path);
inline bool is_mount_point(const std::string& path) { return is_mount_point(DeadMounts(), path); }

}  // namespace tarnwick::core

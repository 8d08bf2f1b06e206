#pragma once
// The kernel's table of this process's mounts (/proc/self/mountinfo): which file system a path
// lies on, learnt without touching any file system, so a share that stopped answering can be
// kept away from by its mount whatever path leads there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core {

/// One line of the table.
struct MountEntry {
  std::uint64_t id = 0;  ///< the kernel's mount id (statx's STATX_MNT_ID)
  unsigned major = 0;    ///< the device: bind mounts of one file system share it
  unsigned minor = 0;
  std::string mount_point;  ///< absolute and resolved, as the kernel names it
  std::string type;         ///< "ext4", "nfs4", "fuse.sshfs", ...
};

/// The entries of a mountinfo text in its order (a mount stacked on another comes after it);
/// lines that cannot be read are left out.
std::vector<MountEntry> parse_mount_table(std::string_view text);

/// The table of this process; empty when it cannot be read.
std::vector<MountEntry> read_mount_table();

/// The index of the mount that holds `path` (absolute, resolved): the one with the longest
/// mount point that is `path` or lies above it, the last listed of those; -1 for none.
int mount_holding(const std::vector<MountEntry>& table, std::string_view path);

}  // namespace tarnwick::core

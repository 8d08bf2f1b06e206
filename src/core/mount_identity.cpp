#include "core/mount_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/dead_mounts.h"
#include "core/mount_table.h"
#include "core/paths.h"
#include "core/unique_fd.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace tarnwick::core {
namespace {

std::optional<MountIdentity> identity_at(int dir_fd, const char* path, int flags) {
  struct statx extended {};
  if (::statx(dir_fd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &extended) != 0)
    return std::nullopt;
  MountIdentity identity{.device = makedev(extended.stx_dev_major, extended.stx_dev_minor)};
  if ((extended.stx_mask & STATX_MNT_ID) != 0) identity.mount_id = extended.stx_mnt_id;
  return identity;
}

/// The type of the mount table's entry for `identity`. The mount id tells bind mounts apart;
/// without it, the device must do.
std::optional<std::string> type_in_mount_table(const MountIdentity& identity) {
  for (const MountEntry& mount : read_mount_table()) {
    const bool same = identity.mount_id ? mount.id == *identity.mount_id
                                        : makedev(mount.major, mount.minor) == identity.device;
    if (same) return mount.type;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> file_system_type(const std::string& path) {
  // "/." follows a link to the folder it names.
  auto identity = identity_at(AT_FDCWD, (strip_trailing_slashes(path) + "/.").c_str(), 0);
  if (!identity) return std::nullopt;
  return type_in_mount_table(*identity);
}

Result<MountIdentity> mount_identity(int fd) {
  auto identity = identity_at(fd, "", AT_EMPTY_PATH);
  if (!identity) return fail(system_error_text(errno));
  return *identity;
}

bool is_mount_point(const DeadMounts& dead, const std::string& path) {
  const std::string folder = strip_trailing_slashes(path);
  if (folder.empty() || dead.is_fenced(folder)) return false;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  auto own = identity_at(AT_FDCWD, folder.c_str(), 0);
  // "<folder>/.." is the parent the kernel sees, whatever links the path went through.
  auto above = identity_at(AT_FDCWD, (folder + "/..").c_str(), 0);
  return own && above && *own != *above;
}

}  // namespace tarnwick::core

#include "core/mount_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/paths.h"
#include "core/unique_fd.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace tarnwick::core {
namespace {

std::optional<MountIdentity> identity_at(int dir_fd, const char* path, int flags) {
  struct statx extended {};
  if (::statx(dir_fd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &extended) != 0) return std::nullopt;
  MountIdentity identity{.device = makedev(extended.stx_dev_major, extended.stx_dev_minor)};
  if ((extended.stx_mask & STATX_MNT_ID) != 0) identity.mount_id = extended.stx_mnt_id;
  return identity;
}

}  // namespace

std::expected<MountIdentity, std::string> mount_identity(int fd) {
  auto identity = identity_at(fd, "", AT_EMPTY_PATH);
  if (!identity) return std::unexpected(system_error_text(errno));
  return *identity;
}

bool is_mount_point(const std::string& path) {
  const std::string folder = strip_trailing_slashes(path);
  if (folder.empty()) return false;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  auto own = identity_at(AT_FDCWD, folder.c_str(), 0);
  // "<folder>/.." is the parent the kernel sees, whatever links the path went through.
  auto above = identity_at(AT_FDCWD, (folder + "/..").c_str(), 0);
  return own && above && *own != *above;
}

}  // namespace tarnwick::core

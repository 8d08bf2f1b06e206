#include "mounts/mount_point.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/unique_fd.h"

namespace tarnwick::mounts {

core::Result<void> prepare_mount_point(const std::string& where, const MountOwner& owner) {
  std::error_code error;
  std::filesystem::create_directories(where, error);
  if (error) return core::fail("mkdir " + where + ": " + error.message());
  // O_NOFOLLOW: a link at `where` fails here instead of being changed through.
  const core::UniqueFd folder(
      ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.is_open())
    return core::fail("mkdir " + where + ": " + core::system_error_text(errno));
  if (::fchown(folder.get(), owner.uid, owner.gid) != 0) {
    // The mount still works without it; the owner can be fixed later.
  }
  return {};
}

}  // namespace tarnwick::mounts

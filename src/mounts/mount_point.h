#pragma once
// The folder a mount goes on, made and handed to the mount's owner.

#include <string>

#include "core/error.h"
#include "mounts/mount_owner.h"

namespace tarnwick::mounts {

/// Makes `where` with its missing parents (mode 0777 before the umask) and gives it to the
/// owner; a failed change of owner is ignored. A symbolic link standing at `where` is refused,
/// never followed: the second level of a mount path lies in a folder its user may own, and root
/// must not hand the target of that user's link (/etc, say) to the user. Errors:
/// "mkdir <where>: <the system's error text>".
core::Result<void> prepare_mount_point(const std::string& where, const MountOwner& owner);

}  // namespace tarnwick::mounts

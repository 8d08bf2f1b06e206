#pragma once
// The last step of an installation: the new volume in the requesting user's volumes.json,
// written as that user.

#include <string>

#include "core/error.h"
#include "core/json_output.h"
#include "mounts/mount_owner.h"

namespace tarnwick::mounts {

/// Acting as the owner (when running as root for another user), adds the request's
/// `addVolume` to volumes.json in the request's `configDir` (else `own_config_dir`), replacing
/// entries of the same id or root folder, with umask 077; then removes the hand-over file
/// there. Fails with the text for the result's `volumeError` when the volume could not be
/// saved, in which case the hand-over file stays. A request without a usable `addVolume`
/// records nothing and fails nothing.
core::Result<void> record_volume(const core::Json& request, const MountOwner& owner,
                                 const std::string& own_config_dir);

}  // namespace tarnwick::mounts

#pragma once
// install_mount: makes a checked mount request permanent and active, as root.

#include <string>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::mounts {

/// Where install_mount writes; the front end passes the real places.
struct SystemPaths {
  std::string unit_dir;         ///< systemd's folder for local units, /etc/systemd/system
  std::string fstab_path;       ///< /etc/fstab
  std::string credentials_dir;  ///< /etc, which holds tarnwick-credentials-<unit name>
};

/// Checks the whole raw request (a mount point that /etc/fstab or a mount unit gives another
/// source included), and only then creates the mount point, writes the units (or the fstab
/// line, or the credentials file), reloads systemd and starts the mount, then records the
/// volume as the requesting user. Returns {"ok": true, "where", "unit"} plus "volumeError"
/// when the volume could not be saved; {"ok": false, "where", "unit", "error"} when systemd or
/// mount could not bring the written mount up (nothing recorded); or the first failing check's
/// or step's message. A refused request changes nothing; steps done before a failed write stay
/// done. `own_config_dir` holds volumes.json when the request names no `configDir`.
core::Result<core::Json> install_mount(const core::Json& request, const SystemPaths& system,
                                       const std::string& own_config_dir);

}  // namespace tarnwick::mounts

#pragma once
// The NFS and SMB shares mounted right now, offered as volumes with their live state.

#include <set>
#include <string>
#include <vector>

#include "core/json_output.h"
#include "storage/answering_volumes.h"
#include "storage/volume_status.h"

namespace tarnwick::storage {

/// One annotated volume per network share in `filesystems` (see list_filesystems), in listing
/// order. A share reachable at several paths that resolve to one folder is listed once, at the
/// first of them. `permanent_targets`: see permanent_mount_targets. Each share is asked first
/// (`health`): one mounted but not configured may be just as gone.
std::vector<VolumeStatus> probe_network_shares(VolumeHealth& health,
                                               const std::set<std::string>& permanent_targets,
                                               const std::vector<core::Json>& filesystems);

}  // namespace tarnwick::storage

#pragma once
// How much of a volume the games take, measured with du when the size cache cannot tell.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dead_mounts.h"
#include "core/error.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {

/// The bytes under the volume's root by `du -sk`, bounded to 30 seconds. Fails for a network
/// kind (not measured), a root that is not an existing folder, a failed or unreadable run, or a
/// count too large for a signed 64-bit byte count. A root on the file systems of `dead` is not
/// looked at.
core::Result<std::uint64_t> measure_volume_usage(const core::DeadMounts& dead,
                                                 const VolumeEntry& entry);

}  // namespace tarnwick::storage

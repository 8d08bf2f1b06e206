#pragma once
// How much of a volume the games take, measured with du when the size cache cannot tell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dead_mounts.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {

/// The bytes under the volume's root by `du -sk`, bounded to 30 seconds; nothing for a
/// network kind, a root that is not an existing folder, or a failed or unreadable run.
std::optional<std::uint64_t> measure_volume_usage(const core::DeadMounts& dead,
                                                  const VolumeEntry& entry);

}  // namespace tarnwick::storage

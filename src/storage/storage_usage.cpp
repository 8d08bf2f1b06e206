/*
 * Measures a local volume's game bytes by running du on its root under a time limit, converting
 * the KiB count to bytes.
 */
#include "storage/storage_usage.h"

#include <cstdint>

#include "core/paths.h"
#include "storage/disk_usage.h"

namespace tarnwick::storage {
namespace {

// Seconds du may run before its run counts as failed.
constexpr unsigned kVolumeUsageLimitSecs = 30;

}  // namespace

core::Result<std::uint64_t> measure_volume_usage(const core::DeadMounts& dead,
                                                 const VolumeEntry& entry) {
  if (entry.kind.is_network()) return core::fail(entry.id + " is a network volume");
  if (!core::is_existing_dir(dead, entry.root_path))
    return core::fail(entry.root_path + " is not a folder");
  const std::uint64_t kib =
      TRY(du_total(entry.root_path, DuUnit::kibibytes, kVolumeUsageLimitSecs));
  // Figures are signed 64-bit byte counts everywhere else; a larger one is no answer.
  if (kib > static_cast<std::uint64_t>(INT64_MAX) / 1024)
    return core::fail("du counted more than a byte count holds under " + entry.root_path);
  // The check above bounds this product: the largest accepted count, 9007199254740991 KiB, times
  // 1024 stays below INT64_MAX.
  return kib * 1024;
}

}  // namespace tarnwick::storage

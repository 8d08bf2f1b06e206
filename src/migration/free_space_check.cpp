/*
 * Decides whether a target file system has room for a folder's copy. file_system_space turns
 * statvfs figures into bytes and gives nothing when a product overflows or the size is zero.
 * check_room holds back 1% of the file system, at most 1 GiB, before comparing. bytes_to_copy
 * subtracts what a copy already at the destination takes.
 */
#include "migration/free_space_check.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "core/paths.h"
#include "migration/share_walks.h"

namespace tarnwick::migration {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMarginCap = std::uint64_t{1} << 30;

/// `count * unit`, or nothing when the product does not fit.
std::optional<std::uint64_t> checked_product(std::uint64_t count, std::uint64_t unit) {
  std::uint64_t product = 0;
  // __builtin_mul_overflow reports a wrap instead of leaving a wrapped product to be used.
  if (__builtin_mul_overflow(count, unit, &product)) return std::nullopt;
  return product;
}

std::uint64_t kib_rounded_up(std::uint64_t bytes) {
  return bytes / kKiB + (bytes % kKiB != 0 ? 1 : 0);
}

}  // namespace

std::optional<FileSystemSpace> file_system_space(const std::string& path) {
  struct statvfs figures {};
  // A failed call or a file system of zero blocks gives no figures rather than a size of zero to
  // compare against.
  if (::statvfs(path.c_str(), &figures) != 0 || figures.f_blocks == 0) return std::nullopt;
  auto available = checked_product(figures.f_bavail, figures.f_frsize);
  auto size = checked_product(figures.f_blocks, figures.f_frsize);
  if (!available || !size) return std::nullopt;
  // Falls back to f_bsize only when the fragment size reads zero, and the unit is kept at one or
  // more.
  const std::uint64_t unit = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
  return FileSystemSpace{
      .available = *available, .size = *size, .allocation_unit = std::max<std::uint64_t>(unit, 1)};
}

std::uint64_t space_margin(std::uint64_t file_system_size) {
  // A 32 GiB card keeps about 328 MiB back, while 1% of a 200 GiB disk is 2 GiB and is capped to 1
  // GiB.
  return std::min(file_system_size / 100, kMarginCap);
}

core::Result<void> check_room(std::uint64_t needed, const FileSystemSpace& space,
                              const std::string& target_key, const std::string& name) {
  const std::uint64_t margin = space_margin(space.size);
  // Subtracting only when available exceeds the margin keeps usable from wrapping; a nearly full
  // disk has none usable.
  const std::uint64_t usable = space.available > margin ? space.available - margin : 0;
  if (needed <= usable) return {};
  // Needed rounds up to whole KB, so a single byte shows as 1 KB, while free rounds down.
  return core::fail("Not enough free space on " + target_key + " for " + name + ": " +
                    std::to_string(kib_rounded_up(needed)) + " KB needed, " +
                    std::to_string(space.available / kKiB) + " KB free");
}

core::Result<std::uint64_t> bytes_to_copy(const FolderMove& move, const FolderNeeds& needs,
                                          std::uint64_t allocation_unit) {
  // With no copy yet, the whole allocation is needed; otherwise the existing copy is measured at
  // the same unit, and a copy already as large needs nothing more.
  if (!core::path_exists(move.destination)) return needs.allocation;
  const FolderNeeds copied = TRY(needs_on(move.share, move.destination, allocation_unit));
  return needs.allocation > copied.allocation ? needs.allocation - copied.allocation : 0;
}

}  // namespace tarnwick::migration

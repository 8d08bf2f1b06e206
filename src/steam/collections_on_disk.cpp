/*
 * Runs both on-disk collection edits for one app id, localconfig.vdf first and the cloud storage
 * file second, and turns each outcome into report lines. A failure in one file becomes a single
 * line and does not stop the other.
 */
#include "steam/collections_on_disk.h"

#include <algorithm>
#include <chrono>

#include "core/error.h"
#include "core/paths.h"
#include "steam/cloud_collections.h"
#include "steam/localconfig_collections.h"

namespace tarnwick::steam {
namespace {

/// Whole seconds since the epoch; 0 for a clock set before it.
std::int64_t seconds_since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A negative count, from a clock set before the epoch, is clamped to 0, so stamps written to the
  // cloud file are never negative.
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void add_lines(std::vector<std::string>& lines,
               const core::Result<std::vector<std::string>>& outcome, const std::string& source) {
  // A failed file gives exactly one line with its reason and no per-collection lines.
  if (!outcome) {
    lines.push_back(source + " collection cleanup failed: " + outcome.error().message());
    return;
  }
  for (const std::string& changed : *outcome) lines.push_back(source + " collection " + changed);
}

}  // namespace

std::vector<std::string> clean_collections_on_disk(const std::string& config_dir,
                                                   std::optional<std::uint32_t> app_id) {
  // Without an id neither file is opened.
  if (!app_id) return {};
  std::vector<std::string> lines;
  add_lines(
      lines,
      remove_from_localconfig_collections(core::join_path(config_dir, "localconfig.vdf"), *app_id),
      "localconfig");
  add_lines(lines,
            remove_from_cloud_collections(
                core::join_path(config_dir, "cloudstorage/cloud-storage-namespace-1.json"), *app_id,
                seconds_since_epoch()),
            "cloud");
  return lines;
}

}  // namespace tarnwick::steam

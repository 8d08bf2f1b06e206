#include "storage/volumes_report.h"

#include "storage/mounted_filesystems.h"
#include "storage/permanent_mounts.h"
#include "storage/volume_status.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {
namespace {

using core::Json;

Json report_for(const std::string& config_dir, const std::vector<VolumeEntry>& entries) {
  std::set<std::string> permanent_targets = permanent_mount_targets();
  std::vector<Json> filesystems = list_filesystems();
  Json volumes = Json::array();
  std::size_t counting = 0;
  for (const VolumeEntry& entry : entries) {
    VolumeStatus status = annotate_volume(entry, permanent_targets, filesystems);
    if (counts_for_migration(status.entry, status.state)) ++counting;
    volumes.push_back(to_json(status));
  }
  Json report{{"volumes", std::move(volumes)}, {"path", volumes_file_path(config_dir)}};
  add_migration_members(report, migration_availability(counting));
  return report;
}

/// The array under `volumes`, or the input itself when it is a bare array.
const Json* raw_volume_array(const Json& input) {
  if (input.is_object()) {
    auto volumes = input.find("volumes");
    if (volumes != input.end() && volumes->is_array()) return &*volumes;
  }
  return input.is_array() ? &input : nullptr;
}

}  // namespace

Json list_volumes_report(const std::string& config_dir) {
  return report_for(config_dir, load_volumes(config_dir));
}

std::expected<Json, std::string> save_volumes_report(const std::string& config_dir,
                                                     std::string_view input) {
  Json parsed = Json::parse(input, nullptr, false);
  const Json* raw_entries = parsed.is_discarded() ? nullptr : raw_volume_array(parsed);
  if (raw_entries == nullptr) return std::unexpected("expected {volumes:[...]}");
  auto saved = save_volumes(config_dir, *raw_entries);
  if (!saved) return std::unexpected(saved.error());
  Json report = report_for(config_dir, *saved);
  report["ok"] = true;
  return report;
}

}  // namespace tarnwick::storage

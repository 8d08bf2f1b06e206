/*
 * Builds the JSON reports for the volume commands: listing, saving, discovering and probing. Each
 * command makes one SystemView, reading permanent mount targets and mounted file systems once, and
 * shares it between annotate_configured and the other probes. annotate_configured asks the
 * volumes' health before annotating each entry and tallying migration. Saving writes volumes.json
 * first and then reports the entries as written, with "ok" and the kept copy's path.
 */
#include "storage/volumes_report.h"

#include <set>

#include "core/json_parse.h"
#include "storage/answering_volumes.h"
#include "storage/disk_probe.h"
#include "storage/mounted_filesystems.h"
#include "storage/permanent_mounts.h"
#include "storage/share_probe.h"
#include "storage/storage_candidates.h"
#include "storage/volume_status.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {
namespace {

using core::Json;

/// The probes whose answers cannot change while one command runs, fetched once, and what the
/// command learns of its volumes' health as it asks them.
struct SystemView {
  // Members are initialized in declaration order, so permanent targets and the file system list
  // are read before `health` is built from `config_dir`.
  explicit SystemView(const std::string& config_dir) : health(config_dir) {}
  std::set<std::string> permanent_targets = permanent_mount_targets();
  std::vector<Json> filesystems = list_filesystems();
  // Shared by the probes of one command; annotate_volume and the disk probe read its dead mounts,
  // while the candidate and share probes take it whole.
  VolumeHealth health;
};

struct ConfiguredVolumes {
  Json statuses = Json::array();
  MigrationAvailability migration;
};

ConfiguredVolumes annotate_configured(const std::vector<VolumeEntry>& entries, SystemView& system) {
  ConfiguredVolumes configured;
  MigrationTally tally;
  system.health.ask_volumes(entries);  // a share that went away is found before it is looked at
  for (const VolumeEntry& entry : entries) {
    VolumeStatus status =
        annotate_volume(system.health.dead(), entry, system.permanent_targets, system.filesystems);
    // The tally takes the annotated entry and live state, so a volume counts toward migration only
    // when enabled and found writable now.
    tally.add(status.entry, status.state);
    configured.statuses.push_back(to_json(status));
  }
  configured.migration = tally.availability();
  return configured;
}

Json report_for(const std::string& config_dir, const std::vector<VolumeEntry>& entries) {
  SystemView system(config_dir);
  ConfiguredVolumes configured = annotate_configured(entries, system);
  Json report{{"volumes", std::move(configured.statuses)}, {"path", volumes_file_path(config_dir)}};
  add_migration_members(report, configured.migration);
  return report;
}

// Turns any range whose items have a to_json overload into a JSON array, keeping the range's
// order.
template <class Items>
Json json_array(const Items& items) {
  Json array = Json::array();
  for (const auto& item : items) array.push_back(to_json(item));
  return array;
}

/// The array under `volumes`, or the input itself when it is a bare array.
const Json* raw_volume_array(const Json& input) {
  // An object counts only when its "volumes" member is an array; any other object gives null, so
  // both "{volumes:[...]}" and a bare array are accepted.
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

core::Result<SaveReport> save_volumes_report(const std::string& config_dir,
                                             std::string_view input) {
  const auto parsed = core::parse_json(input);
  const Json* raw_entries = parsed ? raw_volume_array(*parsed) : nullptr;
  if (raw_entries == nullptr) return core::fail("expected {volumes:[...]}");
  // A failed save returns its error with no report; on success the report uses the entries as
  // written rather than reading the file again.
  SavedVolumes saved = TRY(save_volumes(config_dir, *raw_entries));
  Json report = report_for(config_dir, saved.entries);
  report["ok"] = true;
  return SaveReport{.report = std::move(report), .broken_copy = std::move(saved.broken_copy)};
}

Json discover_volumes_report(const std::string& config_dir) {
  SystemView system(config_dir);
  // Candidates are listed before the configured volumes are asked, both through the same health.
  Json candidates = json_array(list_candidates(system.health, config_dir, system.filesystems));
  return Json{{"candidates", std::move(candidates)},
              {"configured", annotate_configured(load_volumes(config_dir), system).statuses}};
}

Json probe_volumes_report(const std::string& config_dir) {
  SystemView system(config_dir);
  // Unlike discover, this report adds shares, disks and the migration members.
  ConfiguredVolumes configured = annotate_configured(load_volumes(config_dir), system);
  Json report{
      {"configured", std::move(configured.statuses)},
      {"candidates", json_array(list_candidates(system.health, config_dir, system.filesystems))},
      {"networkShares", json_array(probe_network_shares(system.health, system.permanent_targets,
                                                        system.filesystems))},
      {"disks", json_array(probe_disks(system.permanent_targets, system.health.dead()))}};
  add_migration_members(report, configured.migration);
  return report;
}

}  // namespace tarnwick::storage

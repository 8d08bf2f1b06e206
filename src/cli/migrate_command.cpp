// `migrate --group <key> --target <storage>`: moves one game group to another volume.

#include <algorithm>

#include "cli/command_lock.h"
#include "cli/commands.h"
#include "cli/option_scan.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/paths.h"
#include "core/progress.h"
#include "lutris/game_database.h"
#include "lutris/game_groups.h"
#include "lutris/installation.h"
#include "migration/migrate_dirs.h"
#include "storage/answering_volumes.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {

using core::ExitStatus;
namespace {

using core::Json;
using core::ProgressEvent;
using core::ProgressEventType;

// Writes one progress event as a JSON line on standard output.
void emit(const ProgressEvent& event) { core::emit_event(core::to_json(event)); }

// Writes two lines: an error progress event, then an object with migrationAvailable false. Each
// line falls back to its own text when no reason is given, and the two fallback texts differ. The
// exit status is refused.
ExitStatus report_unavailable(const storage::MigrationAvailability& migration) {
  emit({migration.reason.value_or("Migration requires at least two storage locations"),
        std::nullopt, ProgressEventType::error});
  core::emit_event(Json{{"migrationAvailable", false},
                        {"migrationUnavailableReason",
                         migration.reason.value_or("Only one storage location configured")},
                        {"type", core::wire_text(ProgressEventType::error)}});
  return ExitStatus::refused;
}

const storage::StorageLocation* location_of(const storage::StorageListing& listing,
                                            const std::string& key) {
  // Matches the key against each storage's entry id and returns the first match as a pointer into
  // listing, valid while listing lives.
  auto location = std::ranges::find(listing.storages, key,
                                    [](const auto& storage) { return storage.entry.id; });
  return location != listing.storages.end() ? &*location : nullptr;
}

// An unknown key counts as not mounted.
bool is_mounted(const storage::StorageListing& listing, const std::string& key) {
  const auto* location = location_of(listing, key);
  return location != nullptr && location->mounted;
}

// An unknown key counts as answering, so the caller's message falls back to "not available".
bool is_unanswering(const storage::StorageListing& listing, const storage::VolumeHealth& health,
                    const std::string& key) {
  const auto* location = location_of(listing, key);
  return location != nullptr && health.is_unanswering(location->entry);
}

// Keeps the roots of mounted locations in the order of roots; a root whose key is no listed
// storage is dropped.
std::vector<std::string> mounted_roots(const storage::StorageListing& listing,
                                       const lutris::StorageRoots& roots) {
  std::vector<std::string> mounted;
  for (const auto& [key, root] : roots) {
    if (is_mounted(listing, key)) mounted.push_back(root);
  }
  return mounted;
}

/// The install folders of the group with exactly this key, or none.
std::vector<std::string> group_dirs(storage::VolumeHealth& health, const std::string& group_key,
                                    const lutris::LutrisInstallation& lutris,
                                    const lutris::StorageRoots& roots) {
  // Loads and groups the games afresh. The folders come from the first group whose key equals
  // group_key exactly.
  auto games = lutris::load_lutris_games(health, lutris.db_path, lutris.games_dir);
  for (const auto& group : lutris::build_game_groups(games, roots)) {
    if (group.key == group_key) return group.dirs;
  }
  return {};
}

/// Failures after the arguments were read are `error` events on standard output; a target that
/// is no storage location is an error line like an argument missing.
core::Result<ExitStatus> migrate(const std::string& group_key, const std::string& target,
                                 Words words) {
  // A lock failure becomes an error event on standard output rather than an error line, and the
  // exit status is failure.
  auto lock = lock_for_writing("migrate", words);
  if (!lock) {
    emit({lock.error().message(), std::nullopt, ProgressEventType::error});
    return ExitStatus::failure;
  }
  const std::string config_dir = core::storage_config_dir();
  storage::VolumeHealth health(config_dir);
  auto listing = storage::build_storage_listing(health, config_dir);
  // Availability is checked before the target, so when migration is unavailable the result is
  // refused whatever target was given.
  if (!listing.migration.available) return report_unavailable(listing.migration);
  auto roots = storage::storage_roots(listing);
  // A target that is not a key of the storage roots goes back to the dispatcher as an error, which
  // it writes as an error line with exit status 1.
  if (std::ranges::find(roots, target, &std::pair<std::string, std::string>::first) ==
      roots.end()) {
    return core::fail("invalid target: " + target);
  }
  // A known but unmounted target fails here, before any game is loaded. The message says "not
  // responding" only when health finds the volume unanswering.
  if (!is_mounted(listing, target)) {
    emit({"Target volume '" + target + "' is " +
              (is_unanswering(listing, health, target) ? "not responding" : "not available"),
          std::nullopt, ProgressEventType::error});
    return ExitStatus::failure;
  }

  emit({"Resolving group '" + group_key + "'", std::nullopt, ProgressEventType::start});
  lutris::LutrisInstallation lutris = lutris::find_lutris_installation();
  std::vector<std::string> dirs = group_dirs(health, group_key, lutris, roots);
  // An unknown group key and a group with no folders both end here.
  if (dirs.empty()) {
    emit({"No install directories found for group '" + group_key + "'", std::nullopt,
          ProgressEventType::error});
    return ExitStatus::failure;
  }
  // This must be computed before roots is moved into the request below, because roots is unusable
  // after the move.
  std::vector<std::string> work_roots = mounted_roots(listing, roots);
  migration::MigrationRequest request{.folders = std::move(dirs),
                                      .target_key = target,
                                      .roots = std::move(roots),
                                      .mount_paths = storage::storage_mount_paths(listing),
                                      .lutris = std::move(lutris),
                                      .mounted_roots = std::move(work_roots),
                                      .shares = storage::share_keys(listing),
                                      .started_dir = core::moves_started_dir(),
                                      .diagnostic = core::write_diagnostic_line};
  // Copy progress goes to standard output through the sink. Any error becomes an error event, with
  // exit status failure.
  if (auto migrated = migration::migrate_dirs(request, health, core::stdout_progress_sink());
      !migrated) {
    emit({migrated.error().message(), std::nullopt, ProgressEventType::error});
    return ExitStatus::failure;
  }
  emit({"Migration of '" + group_key + "' to " + target + " complete", std::nullopt,
        ProgressEventType::done});
  return ExitStatus::success;
}

}  // namespace

core::Result<ExitStatus> run_migrate_command(Words words) {
  // All of words is passed on, so the lock describes the command with every argument it was given.
  ScannedOptions options = scan_options(words, {"--group", "--target"});
  const std::string* group = options.value("--group");
  const std::string* target = options.value("--target");
  if (group == nullptr) return core::fail("--group is required");
  if (target == nullptr) return core::fail("--target is required");
  return migrate(*group, *target, words);
}

}  // namespace tarnwick::cli

// `remove --slug <lutris-slug> [--execute]`: plans the removal of one Lutris Wine game,
// reports it (a dry run), or carries it out.

#include "cli/command_lock.h"
#include "cli/commands.h"
#include "cli/option_scan.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "lutris/installation.h"
#include "removal/lutris_traces.h"
#include "removal/removal_execution.h"
#include "removal/removal_inventory.h"
#include "removal/removal_plan.h"
#include "removal/started_removal.h"
#include "removal/steam_cleanup.h"
#include "steam/cleanup_route.h"
#include "storage/folder_safety.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {

using core::ExitStatus;
namespace {

using core::Json;
using removal::RemovalReport;

constexpr const char* kDryRunNote = "Dry-run only: pass --execute to delete";

ExitStatus finish(const RemovalReport& report, ExitStatus status) {
  core::emit_event(removal::to_json(report));
  return status;
}

ExitStatus execute(RemovalReport& report, const removal::RemovalContext& context) {
  removal::RemovalOutcome outcome = removal::execute_removal(report, context);
  report.deleted = std::move(outcome.deleted);
  // Notes gathered before a failure say what was already changed (collections edited live).
  report.notes.insert(report.notes.end(), outcome.notes.begin(), outcome.notes.end());
  if (outcome.failure) {
    report.ok = false;
    report.error = *outcome.failure;
    return finish(report, ExitStatus::failure);
  }
  report.ok = true;
  report.notes.push_back("Removed Lutris wine game from device");
  return finish(report, ExitStatus::success);
}

ExitStatus remove(const std::string& slug, bool execute_it, Words words) {
  // A dry run only reads; the plan an execution carries out must not change under it.
  std::optional<core::WriterLock> lock;
  if (execute_it) {
    auto taken = lock_for_writing("remove", words);
    if (!taken) {
      core::emit_event(Json{{"error", taken.error().message()}, {"ok", false}, {"slug", slug}});
      return ExitStatus::failure;
    }
    lock.emplace(std::move(*taken));
  }
  const std::string config_dir = core::storage_config_dir();
  storage::VolumeHealth health(config_dir);
  auto listing = storage::build_storage_listing(health, config_dir);
  lutris::LutrisInstallation lutris = lutris::find_lutris_installation();
  auto inventory = removal::load_removal_inventory(health, lutris.db_path, lutris.games_dir,
                                                   storage::storage_roots(listing));
  if (!inventory) {
    core::emit_event(Json{{"error", inventory.error().message()}, {"ok", false}});
    return ExitStatus::failure;
  }
  // Made once the game folders were asked: the rule then knows every share found silent.
  removal::RemovalContext context{
      .safety = storage::FolderSafety(storage::storage_roots(listing),
                                      storage::storage_mount_paths(listing), health.dead()),
      .shares = storage::share_keys(listing),
      .lutris = std::move(lutris),
      .steam_root = core::steam_root(),
      .started_dir = core::removals_started_dir()};
  // A removal of this game cut short is finished by this run; the dry run shows what it would do.
  auto found = removal::find_started_removals(context.started_dir, slug, context.lutris.games_dir,
                                              context.safety, execute_it);
  for (const std::string& message : found.set_aside) core::write_diagnostic_line(message);
  context.started = removal::started_removal_of(slug, *inventory, std::move(found.removals));
  auto report = removal::plan_removal(slug, *inventory, context.safety, context.started);
  if (!report) {
    core::emit_event(Json{{"error", report.error().message()}, {"ok", false}, {"slug", slug}});
    return ExitStatus::failure;
  }
  removal::plan_launchers(*report, context.lutris);
  removal::steam_route(*report, context);
  if (auto refusal = removal::removal_refusal(*report, health.dead())) {
    report->ok = false;
    report->error = refusal->message;
    if (refusal->status == ExitStatus::steam_unreachable && !execute_it)
      report->notes.push_back(kDryRunNote);
    return finish(*report, refusal->status);
  }
  if (!execute_it) {
    if (report->steam_cleanup_via == steam::CleanupRoute::steam_ui) {
      report->notes.push_back(
          "Steam is running, so shortcut/collections will be updated live via CEF");
    }
    report->notes.push_back(kDryRunNote);
    return finish(*report, ExitStatus::success);
  }
  return execute(*report, context);
}

}  // namespace

ExitStatus run_remove_command(Words words) {
  ScannedOptions options = scan_options(words, {"--slug"}, {"--execute"});
  const std::string* slug = options.value("--slug");
  if (slug == nullptr) {
    core::write_error_line("remove requires --slug <lutris-slug>");
    return ExitStatus::failure;
  }
  return remove(*slug, options.has_flag("--execute"), words);
}

}  // namespace tarnwick::cli

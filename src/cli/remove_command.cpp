// `remove --slug <lutris-slug> [--execute]`: plans the removal of one Lutris Wine game,
// reports it (a dry run), or carries it out.

#include "cli/command_lock.h"
#include "cli/commands.h"
#include "cli/option_scan.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "lutris/installation.h"
#include "removal/removal_context.h"
#include "removal/removal_report.h"
#include "removal/remove_game.h"
#include "storage/folder_safety.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {

using core::ExitStatus;
namespace {

using removal::RemovalMode;

/// What the removal is given of this system: the configured storage, Lutris, Steam, the records.
/// Its safety rule judges by the dead mounts of `health`, which the listing asks first.
removal::RemovalContext this_system(storage::VolumeHealth& health, const std::string& config_dir) {
  auto listing = storage::build_storage_listing(health, config_dir);
  return {.safety = storage::FolderSafety(storage::storage_roots(listing),
                                          storage::storage_mount_paths(listing), health.dead()),
          .shares = storage::share_keys(listing),
          .lutris = lutris::find_lutris_installation(),
          .steam_root = core::steam_root(),
          .started_dir = core::removals_started_dir(),
          .diagnostic = [](const std::string& message) { core::write_diagnostic_line(message); }};
}

ExitStatus report_no_plan(const std::string& slug, const core::Error& error) {
  core::emit_event(removal::no_plan_json(slug, error));
  return ExitStatus::failure;
}

}  // namespace

core::Result<ExitStatus> run_remove_command(Words words) {
  ScannedOptions options = scan_options(words, {"--slug"}, {"--execute"});
  const std::string* slug = options.value("--slug");
  if (slug == nullptr) return core::fail("remove requires --slug <lutris-slug>");
  const RemovalMode mode =
      options.has_flag("--execute") ? RemovalMode::execute : RemovalMode::dry_run;
  // A dry run only reads; the plan an execution carries out must not change under it.
  std::optional<core::WriterLock> lock;
  if (mode == RemovalMode::execute) {
    auto taken = lock_for_writing("remove", words);
    if (!taken) return report_no_plan(*slug, taken.error());
    lock.emplace(std::move(*taken));
  }
  const std::string config_dir = core::storage_config_dir();
  storage::VolumeHealth health(config_dir);
  const removal::RemovalContext context = this_system(health, config_dir);
  const auto answer = removal::remove_game(*slug, mode, context, health);
  if (!answer) return report_no_plan(*slug, answer.error());
  core::emit_event(removal::to_json(*answer));
  return removal::exit_status(*answer);
}

}  // namespace tarnwick::cli

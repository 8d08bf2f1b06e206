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
removal::RemovalContext this_system() {
  auto listing = storage::build_storage_listing(core::storage_config_dir());
  return {.safety = storage::FolderSafety(storage::storage_roots(listing),
                                          storage::storage_mount_paths(listing)),
          .shares = storage::share_keys(listing),
          .lutris = lutris::find_lutris_installation(),
          .steam_root = core::steam_root(),
          .started_dir = core::removals_started_dir(),
          .diagnostic = [](const std::string& message) { core::write_diagnostic_line(message); }};
}

ExitStatus report(const removal::NoPlan& no_plan) {
  core::emit_event(removal::to_json(no_plan));
  return ExitStatus::failure;
}

}  // namespace

ExitStatus run_remove_command(Words words) {
  ScannedOptions options = scan_options(words, {"--slug"}, {"--execute"});
  const std::string* slug = options.value("--slug");
  if (slug == nullptr) {
    core::write_error_line("remove requires --slug <lutris-slug>");
    return ExitStatus::failure;
  }
  const RemovalMode mode =
      options.has_flag("--execute") ? RemovalMode::execute : RemovalMode::dry_run;
  // A dry run only reads; the plan an execution carries out must not change under it.
  std::optional<core::WriterLock> lock;
  if (mode == RemovalMode::execute) {
    auto taken = lock_for_writing("remove", words);
    if (!taken) return report({.slug = *slug, .error = taken.error()});
    lock.emplace(std::move(*taken));
  }
  const auto answer = removal::remove_game(*slug, mode, this_system());
  if (!answer) return report(answer.error());
  core::emit_event(removal::to_json(*answer));
  return removal::exit_status(*answer);
}

}  // namespace tarnwick::cli

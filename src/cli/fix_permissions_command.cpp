// `fix-permissions`: every storage root back to the desktop user; the log goes to stderr.

#include "cli/command_lock.h"
#include "cli/commands.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "migration/fix_permissions.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {

using core::ExitStatus;

core::Result<ExitStatus> run_fix_permissions_command(Words words) {
  // TRY returns the lock error early when the lock is not taken in time. The lock lives until
  // return, so the whole repair runs under it.
  const core::WriterLock lock = TRY(lock_for_writing("fix-permissions", words));
  const std::string config_dir = core::storage_config_dir();
  storage::VolumeHealth health(config_dir);
  auto listing = storage::build_storage_listing(health, config_dir);
  // The dead volumes found by health are passed to the repair. Only the log lines are written, to
  // standard error, and the status is failure whenever the repair reports a failure.
  auto repair = migration::fix_permissions(storage::storage_roots(listing), health.dead());
  for (const std::string& line : repair.lines) core::write_diagnostic_line(line);
  return repair.failed ? ExitStatus::failure : ExitStatus::success;
}

}  // namespace tarnwick::cli

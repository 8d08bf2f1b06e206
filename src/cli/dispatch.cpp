#include "cli/dispatch.h"

#include "cli/command_table.h"
#include "cli/usage.h"
#include "core/exit_status.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "mounts/pending_mount.h"

namespace tarnwick::cli {

using core::ExitStatus;

int dispatch(std::span<const std::string> args) {
  if (args.empty()) {
    core::write_error_line("expected a subcommand");
    return core::exit_code(ExitStatus::failure);
  }
  if (auto text = help_or_version_text(args)) {
    core::write_text(*text);
    return core::exit_code(ExitStatus::success);
  }
  if (const Command* command = find_command(args[0])) {
    // The hand-over file may hold a password: what a killed request left goes with the next
    // command, whichever it is.
    mounts::remove_abandoned_pending_mount(core::storage_config_dir());
    auto status = command->run(args.subspan(1));
    if (!status) {
      core::write_error_line(status.error().message());
      return core::exit_code(ExitStatus::failure);
    }
    return core::exit_code(*status);
  }
  core::write_error_line("unknown subcommand: " + args[0]);
  return core::exit_code(ExitStatus::failure);
}

}  // namespace tarnwick::cli

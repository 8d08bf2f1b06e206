#include "cli/dispatch.h"

#include <array>
#include <functional>

#include "cli/commands.h"
#include "cli/usage.h"
#include "core/json_output.h"

namespace tarnwick::cli {
namespace {

struct Command {
  std::string_view word;
  std::function<int(Words)> run;
};

const std::array<Command, 7>& commands() {
  static const std::array<Command, 7> table = {{
      {"list", run_list_command},
      {"volumes", run_volumes_command},
      {"migrate", run_migrate_command},
      {"remove", run_remove_command},
      {"storage-usage", run_storage_usage_command},
      {"sizes-refresh", run_sizes_refresh_command},
      {"fix-permissions", run_fix_permissions_command},
  }};
  return table;
}

}  // namespace

int dispatch(std::span<const std::string> args) {
  if (args.empty()) {
    core::write_error_line("expected a subcommand");
    return 1;
  }
  if (auto text = help_or_version_text(args)) {
    core::write_text(*text);
    return 0;
  }
  for (const Command& command : commands()) {
    if (command.word == args[0]) return command.run(args.subspan(1));
  }
  core::write_error_line("unknown subcommand: " + args[0]);
  return 1;
}

}  // namespace tarnwick::cli

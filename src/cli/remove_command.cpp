// `remove --slug <lutris-slug> [--execute]`: its argument check; the removal follows later.

#include "cli/commands.h"
#include "cli/option_scan.h"
#include "core/json_output.h"

namespace tarnwick::cli {

int run_remove_command(Words words) {
  ScannedOptions options = scan_options(words, {"--slug"}, {"--execute"});
  if (options.value("--slug") == nullptr) {
    core::write_error_line("remove requires --slug <lutris-slug>");
    return 1;
  }
  return run_not_available_yet("remove");
}

}  // namespace tarnwick::cli

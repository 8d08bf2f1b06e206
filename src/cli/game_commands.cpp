// Argument checks of the game commands; their work follows in later steps.

#include "cli/commands.h"
#include "cli/option_scan.h"
#include "core/json_output.h"

namespace tarnwick::cli {

// --group is checked before --target, so when both are missing only the group message is written.
// Each missing option writes an error line and returns 1.
int run_migrate_command(Words words) {
  ScannedOptions options = scan_options(words, {"--group", "--target"});
  if (options.value("--group") == nullptr) {
    core::write_error_line("--group is required");
    return 1;
  }
  if (options.value("--target") == nullptr) {
    core::write_error_line("--target is required");
    return 1;
  }
  return run_not_available_yet("migrate");
}

// --execute is scanned as a flag but not read here; a missing --slug is the only thing rejected.
int run_remove_command(Words words) {
  ScannedOptions options = scan_options(words, {"--slug"}, {"--execute"});
  if (options.value("--slug") == nullptr) {
    core::write_error_line("remove requires --slug <lutris-slug>");
    return 1;
  }
  return run_not_available_yet("remove");
}

}  // namespace tarnwick::cli

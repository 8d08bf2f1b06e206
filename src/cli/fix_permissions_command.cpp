// `fix-permissions`: every storage root back to the desktop user; the log goes to stderr.

#include "cli/commands.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "migration/fix_permissions.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {

int run_fix_permissions_command(Words) {
  auto listing = storage::build_storage_listing(core::storage_config_dir());
  for (const std::string& line : migration::fix_permissions(storage::storage_roots(listing))) {
    core::write_diagnostic_line(line);
  }
  return 0;
}

}  // namespace tarnwick::cli

#include "removal/lutris_traces.h"

#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.h"
#include "lutris/launchers.h"
#include "lutris/path_cache.h"

namespace tarnwick::removal {

void plan_launchers(RemovalReport& report, const lutris::LutrisInstallation& lutris) {
  for (std::string& launcher : lutris::find_game_launchers(lutris::launcher_folders(lutris),
                                                           report.slug, report.lutris_id)) {
    report.would_delete.push_back({.path = std::move(launcher), .kind = DeleteKind::launcher});
  }
}

core::Result<void> remove_lutris_traces(const RemovalReport& report,
                                        const lutris::LutrisInstallation& lutris,
                                        RemovalOutcome& outcome) {
  for (const DeleteItem& item : report.would_delete) {
    if (item.kind != DeleteKind::launcher || !lutris::launches_game(item.path, report.lutris_id))
      continue;
    if (::unlink(item.path.c_str()) != 0) {
      return core::fail("Failed to delete " + item.path + ": " + core::system_error_text(errno));
    }
    outcome.deleted.push_back(item);
  }
  if (auto forgotten = lutris::forget_path_cache_entry(lutris.path_cache, report.lutris_id);
      !forgotten) {
    return std::unexpected(forgotten.error().prefixed("Could not update Lutris path cache: "));
  }
  return {};
}

}  // namespace tarnwick::removal

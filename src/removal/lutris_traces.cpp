/*
 * Turns the game's launcher files into items for the plan, and at execution deletes those that
 * still start the game before dropping its path cache entry; the first failure stops the rest.
 */
#include "removal/lutris_traces.h"

#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.h"
#include "lutris/launchers.h"
#include "lutris/path_cache.h"

namespace tarnwick::removal {

std::vector<DeleteItem> plan_launchers(const RemovalCandidate& game,
                                       const lutris::LutrisInstallation& lutris) {
  std::vector<DeleteItem> launchers;
  for (std::string& launcher :
       lutris::find_game_launchers(lutris::launcher_folders(lutris), game.slug, game.id)) {
    launchers.push_back({.path = std::move(launcher), .kind = DeleteKind::launcher});
  }
  return launchers;
}

core::Result<void> remove_lutris_traces(const RemovalPlan& plan,
                                        const lutris::LutrisInstallation& lutris,
                                        RemovalOutcome& outcome) {
  for (const DeleteItem& item : plan.would_delete) {
    if (item.kind != DeleteKind::launcher || !lutris::launches_game(item.path, plan.game.id))
      continue;
    // On failure the path cache entry is left, and launchers unlinked earlier stay listed in
    // outcome.
    if (::unlink(item.path.c_str()) != 0) {
      return core::fail("Failed to delete " + item.path + ": " + core::system_error_text(errno));
    }
    outcome.deleted.push_back(item);
  }
  // Runs even when the plan held no launcher, so the cache entry is still dropped.
  if (auto forgotten = lutris::forget_path_cache_entry(lutris.path_cache, plan.game.id);
      !forgotten) {
    return std::unexpected(forgotten.error().prefixed("Could not update Lutris path cache: "));
  }
  return {};
}

}  // namespace tarnwick::removal

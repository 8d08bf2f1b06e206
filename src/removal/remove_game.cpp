#include "removal/remove_game.h"

#include <utility>
#include <vector>

#include "removal/lutris_traces.h"
#include "removal/removal_execution.h"
#include "removal/removal_inventory.h"
#include "removal/started_removal.h"
#include "removal/steam_cleanup.h"

namespace tarnwick::removal {
namespace {

/// The plan: the record of a removal cut short, the game, its launchers, Steam's part, then
/// its folders judged and the refusal.
core::Result<RemovalPlan> plan_of(const std::string& slug,
                                  const std::vector<RemovalCandidate>& inventory, RemovalMode mode,
                                  const RemovalContext& context) {
  // A removal of this game cut short is finished by this run; the dry run shows what it would do.
  FoundRemovals found =
      find_started_removals(context.started_dir, slug, context.lutris.games_dir, context.safety,
                            /*set_aside_failed=*/mode == RemovalMode::execute);
  for (const std::string& message : found.set_aside) context.diagnostic(message);
  GameToRemove game = TRY(find_game_to_remove(
      slug, inventory, started_removal_of(slug, inventory, std::move(found.removals))));
  std::vector<DeleteItem> launchers = plan_launchers(game.game, context.lutris);
  SteamPlan steam = steam_route(game.game, game.started, context);
  return plan_removal(std::move(game), inventory, context.safety, std::move(launchers),
                      std::move(steam));
}

Removal carried_out(RemovalMode mode, RemovalPlan plan, const RemovalContext& context) {
  std::optional<RemovalOutcome> outcome;
  if (mode == RemovalMode::execute && !plan.refusal) outcome = execute_removal(plan, context);
  return Removal{.mode = mode, .plan = std::move(plan), .outcome = std::move(outcome)};
}

}  // namespace

core::Result<Removal> remove_game(const std::string& slug, RemovalMode mode,
                                  const RemovalContext& context, storage::VolumeHealth& health) {
  auto inventory = load_removal_inventory(health, context.lutris.db_path, context.lutris.games_dir,
                                          context.safety.roots());
  if (!inventory) return core::fail(core::ErrorKind::unread_games, inventory.error().message());
  RemovalPlan plan = TRY(plan_of(slug, *inventory, mode, context));
  return carried_out(mode, std::move(plan), context);
}

}  // namespace tarnwick::removal

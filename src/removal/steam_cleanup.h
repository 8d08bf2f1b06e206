#pragma once
// The Steam side of a removal: which route cleans the game's shortcut and collections, and
// the cleanup itself, on disk or through the running client.

#include <optional>

#include "core/error.h"
#include "removal/removal_context.h"
#include "removal/removal_inventory.h"
#include "removal/removal_outcome.h"
#include "removal/removal_plan.h"
#include "removal/started_removal.h"

namespace tarnwick::removal {

/// Steam's state, the game's shortcuts and the cleanup route. A removal of the game cut short
/// (`started`) finishes only the shortcut it found. Never fails: what cannot be found counts as
/// absent.
SteamPlan steam_route(const RemovalCandidate& game, const std::optional<StartedRemoval>& started,
                      const RemovalContext& context);

/// Removes the shortcut and its collection entries by the plan's route, adding what it deleted
/// and its notes to `outcome`. Fails when the shortcut could not go.
core::Result<void> clean_steam_entries(const RemovalPlan& plan, const RemovalContext& context,
                                       RemovalOutcome& outcome);

}  // namespace tarnwick::removal

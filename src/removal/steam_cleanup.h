#pragma once
// The Steam side of a removal: which route cleans the game's shortcut and collections, and
// the cleanup itself, on disk or through the running client.

#include "core/error.h"
#include "removal/removal_execution.h"
#include "removal/removal_report.h"

namespace tarnwick::removal {

/// Completes the report with Steam's state, the game's shortcut and the cleanup route.
/// Never fails: what cannot be found counts as absent.
void steam_route(RemovalReport& report, const RemovalContext& context);

/// Removes the shortcut and its collection entries by the report's route, adding what it
/// deleted and its notes to `outcome`. Fails when the shortcut could not go.
core::Result<void> clean_steam_entries(const RemovalReport& report, const RemovalContext& context,
                                       RemovalOutcome& outcome);

}  // namespace tarnwick::removal

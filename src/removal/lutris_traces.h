#pragma once
// What Lutris keeps of a game besides its rows and game file: the menu entries and desktop
// icons that start it, and its path cache entry. A removal leaves none of them behind.

#include <vector>

#include "core/error.h"
#include "lutris/installation.h"
#include "removal/delete_items.h"
#include "removal/removal_inventory.h"
#include "removal/removal_outcome.h"
#include "removal/removal_plan.h"

namespace tarnwick::removal {

/// The game's launchers (lutris/launchers.h), as items the removal would delete.
std::vector<DeleteItem> plan_launchers(const RemovalCandidate& game,
                                       const lutris::LutrisInstallation& lutris);

/// Deletes the planned launchers that still run the game (one that was changed since to run
/// another is left alone) and drops the game's path cache entry, adding each launcher deleted
/// to `outcome`. Fails with "Failed to delete <file>: <reason>" or "Could not update Lutris
/// path cache: <reason>".
core::Result<void> remove_lutris_traces(const RemovalPlan& plan,
                                        const lutris::LutrisInstallation& lutris,
                                        RemovalOutcome& outcome);

}  // namespace tarnwick::removal

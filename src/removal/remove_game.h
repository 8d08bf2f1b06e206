#pragma once
// The removal of one Lutris Wine game, from its slug to what happened: the games and the
// records of removals cut short are read, the plan is made once (the game's folders, its
// launchers, Steam's route, the refusal), and an execution carries out exactly that plan.

#include <optional>
#include <string>

#include "core/error.h"
#include "removal/removal_context.h"
#include "removal/removal_outcome.h"
#include "removal/removal_plan.h"
#include "storage/answering_volumes.h"

namespace tarnwick::removal {

/// Whether the plan is only reported or also carried out.
enum class RemovalMode { dry_run, execute };

/// A removal as it ended: the plan, and what carrying it out did. Never changed once made.
struct Removal {
  const RemovalMode mode;
  const RemovalPlan plan;
  /// Only an execution whose plan has no refusal has one.
  const std::optional<RemovalOutcome> outcome;
};

/// Plans the removal of the Wine game with this slug and, with RemovalMode::execute and no
/// refusal, carries the plan out. A dry run changes nothing: records of started removals that
/// fail their checks are set aside only by an execution (each one set aside or passed over is
/// told to `context.diagnostic`). The game folders on shares are asked through `health` first,
/// and the context's safety rule must judge by its dead mounts. The caller holds the writer lock
/// for an execution. Fails when no plan could be made: unread_games when Lutris's games could
/// not be read, else when no Wine game has the slug.
core::Result<Removal> remove_game(const std::string& slug, RemovalMode mode,
                                  const RemovalContext& context, storage::VolumeHealth& health);

}  // namespace tarnwick::removal

#pragma once
// Carrying out an allowed removal plan: the game's folders, its Lutris rows and file, then its
// Steam entries, each folder checked again right before it goes.

#include "removal/removal_context.h"
#include "removal/removal_outcome.h"
#include "removal/removal_plan.h"

namespace tarnwick::removal {

/// Carries out the plan, which the caller has found without a refusal, and says what it did.
/// Each step passes its failure up as a value, and the first one stops the execution.
/// Records the removal as started before the first deletion and drops the record when it has
/// succeeded, so that the same removal run again after a crash finishes what this one began.
RemovalOutcome execute_removal(const RemovalPlan& plan, const RemovalContext& context);

}  // namespace tarnwick::removal

#pragma once
// The removal report: the one JSON line and the exit status `remove` answers with, made from
// the plan and what carrying it out did.

#include "core/exit_status.h"
#include "core/json_output.h"
#include "removal/remove_game.h"

namespace tarnwick::removal {

/// The report: the plan (what would be deleted, what forbids it, Steam's state and route),
/// whether the removal may go or went through and why not, the notes, and what was deleted.
core::Json to_json(const Removal& removal);

/// The report of a removal of `slug` that got no plan: its error, and the slug unless the
/// error is that Lutris's games could not be read.
core::Json no_plan_json(const std::string& slug, const core::Error& error);

/// The refusal's status, failure when the execution failed, else success.
core::ExitStatus exit_status(const Removal& removal);

}  // namespace tarnwick::removal

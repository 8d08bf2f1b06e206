#pragma once
// The removal plan: which of a game's folders would go, which forbid the removal, and the
// refusal check that decides whether execution may start.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/exit_status.h"
#include "removal/removal_inventory.h"
#include "removal/removal_report.h"
#include "removal/started_removal.h"
#include "storage/folder_safety.h"

namespace tarnwick::removal {

/// The report for the Wine game with exactly this slug, or "No installed Lutris wine game
/// with slug '<slug>'". A removal of it that was cut short (`started`) supplies the game once
/// its rows are gone, and the folders it had begun to delete, which are then no missing
/// folders. A blocked plan is still a report.
core::Result<RemovalReport> plan_removal(
    const std::string& slug, const std::vector<RemovalCandidate>& inventory,
    const storage::FolderSafety& safety,
    const std::optional<StartedRemoval>& started = std::nullopt);

/// Why execution must not start: the status the command exits with, and the message.
struct RemovalRefusal {
  core::ExitStatus status;
  std::string message;
  bool operator==(const RemovalRefusal&) const = default;
};

/// Why execution must not start, or nothing. A folder on the file systems of `dead` can be
/// neither looked at nor deleted.
std::optional<RemovalRefusal> removal_refusal(const RemovalReport& report,
                                              const core::DeadMounts& dead);

}  // namespace tarnwick::removal

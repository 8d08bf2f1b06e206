#pragma once
// The removal plan: which of a game's folders would go, which forbid the removal, and the
// refusal check that decides whether execution may start.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "removal/removal_inventory.h"
#include "removal/removal_report.h"
#include "removal/removal_safety.h"

namespace tarnwick::removal {

/// The report for the game with exactly this slug, or "No installed Lutris wine game with
/// slug '<slug>'". A blocked plan is still a report.
std::expected<RemovalReport, std::string> plan_removal(const std::string& slug,
                                                       const std::vector<RemovalCandidate>& inventory,
                                                       const storage::StorageRoots& roots,
                                                       const MountPaths& mount_paths);

/// Why execution must not start (exit code and message), or nothing.
std::optional<std::pair<int, std::string>> removal_refusal(const RemovalReport& report);

}  // namespace tarnwick::removal

#pragma once
// A removal that was started and has not finished. Folders, rows, the game file and the Steam
// entries go one after the other, so a removal killed half way leaves some of them. Its record,
// kept in the configuration folder until the removal succeeds, lets the same command finish
// the job: a folder whose deletion it had begun is not a missing folder then, and a game whose
// rows are already gone is still found by its slug.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "removal/removal_report.h"

namespace tarnwick::removal {

struct StartedRemoval {
  /// The plan as recorded, without its Steam part, which is looked up again when it resumes.
  RemovalReport plan;
  std::vector<std::string> reached;  ///< folders whose deletion had begun
};

/// "<config_dir>/removals-started".
std::string started_removals_dir(const std::string& config_dir);

/// Writes the record of the removal of `plan`'s game (replacing an earlier one), crash-safe.
std::expected<void, std::string> record_started_removal(const std::string& dir,
                                                        const StartedRemoval& removal);

/// The started removal of the game with this Lutris id, or of the game with this slug.
std::optional<StartedRemoval> read_started_removal(const std::string& dir, std::int64_t lutris_id);
std::optional<StartedRemoval> find_started_removal(const std::string& dir, const std::string& slug);

/// Drops the record once the removal has succeeded.
void forget_started_removal(const std::string& dir, std::int64_t lutris_id);

}  // namespace tarnwick::removal

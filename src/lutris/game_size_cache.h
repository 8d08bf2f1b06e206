#pragma once
// game-sizes.json: folder sizes measured by `sizes-refresh`, read by the listings.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/progress.h"
#include "lutris/game_files.h"
#include "lutris/lutris_game.h"
#include "lutris/size_cache_file.h"

namespace tarnwick::lutris {

/// One install folder to track.
struct SizeJob {
  std::string path;      ///< the install folder
  std::string location;  ///< key of the storage root holding it
  std::string stamp;     ///< folder_stamp when the job was built

  bool operator==(const SizeJob&) const = default;
};

struct SizeRefreshStats {
  std::uint64_t measured = 0;
  std::uint64_t reused = 0;
  std::uint64_t failed = 0;
  std::uint64_t remaining = 0;
  std::uint64_t elapsed_secs = 0;
};

/// The folder's own modification time in whole seconds, or "?" when unknown.
std::string folder_stamp(const std::string& folder);

/// One job per distinct install folder (derived from the exe) that lies under a storage root,
/// in game order.
std::vector<SizeJob> size_jobs_for_games(const std::vector<LutrisGame>& games,
                                         const StorageRoots& roots);

/// The jobs of every installed game, from the storage listing and the Lutris library.
std::vector<SizeJob> collect_size_jobs();

/// An entry this old or older is stale (one week).
inline constexpr std::int64_t kFreshnessLimitSecs = 604800;

/// True unless the cache holds an entry for the job's folder with its stamp, measured less
/// than a week before `now` (or later than `now`).
bool needs_measuring(const SizeJob& job, const Cache& cache, std::int64_t now);

/// Folder path to bytes, for jobs whose cached size is fresh.
std::map<std::string, std::uint64_t> cached_sizes(const std::vector<SizeJob>& jobs);

/// Storage key to the bytes its games take, for locations whose every job is fresh.
std::map<std::string, std::uint64_t> game_bytes_map(const std::vector<SizeJob>& jobs);

/// Folders the last refresh left unmeasured, over all scopes.
std::uint64_t pending_size_total();

/// Measures the stale folders with one `du` for each volume's folders, all volumes at once,
/// each folder bounded to 60 seconds, and takes their sizes one after another, volume by
/// volume, until the budget (sizes_budget_secs) is used up, calling `progress` before each;
/// then stores the new sizes, drops entries of vanished folders and records the folders left
/// over under `scope`. With no jobs the cache file is left untouched.
SizeRefreshStats refresh_sizes(const std::string& scope, const std::vector<SizeJob>& jobs,
                               const core::SizeProgressSink& progress);

}  // namespace tarnwick::lutris

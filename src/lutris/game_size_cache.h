#pragma once
// game-sizes.json: folder sizes measured by `sizes-refresh`, read by the listings.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dead_mounts.h"
#include "core/progress.h"
#include "lutris/game_files.h"
#include "lutris/lutris_game.h"
#include "lutris/size_cache_file.h"
#include "storage/answering_volumes.h"

namespace tarnwick::lutris {

/// One install folder to track.
struct SizeJob {
  std::string path;      ///< the install folder
  std::string location;  ///< key of the storage root holding it
  std::string stamp;     ///< folder_stamp when the job was built
  /// The device number of the folder's file system, 0 when it could not be looked at: folders
  /// on one file system share a du (see refresh_sizes).
  std::uint64_t file_system = 0;
  /// On a volume that did not answer: not looked at, and the cache says what it holds.
  bool unanswering = false;

  bool operator==(const SizeJob&) const = default;
};

struct SizeRefreshStats {
  std::uint64_t measured = 0;
  std::uint64_t reused = 0;
  std::uint64_t failed = 0;
  std::uint64_t remaining = 0;
  std::uint64_t elapsed_secs = 0;
  std::uint64_t games = 0;  ///< jobs looked at, one per folder
};

/// What one look at a folder tells about it.
struct FolderLook {
  std::string stamp;              ///< its own modification time in whole seconds, or "?"
  std::uint64_t file_system = 0;  ///< its device number, or 0 when it could not be looked at
};

FolderLook look_at_folder(const std::string& folder);

/// The folder's own modification time in whole seconds, or "?" when unknown.
std::string folder_stamp(const std::string& folder);

/// Turns games into jobs one at a time: one job per distinct install folder (derived from the
/// exe) that lies under a storage root.
class SizeJobCollector {
 public:
  /// Folders on the file systems of `dead` are not looked at; `dead` must outlive the collector.
  SizeJobCollector(const StorageRoots& roots, const core::DeadMounts& dead)
      : roots_(roots), dead_(dead) {}

  /// The game's job, or nothing when it has no folder under a root or its folder had a job.
  std::optional<SizeJob> job_for(const LutrisGame& game);

 private:
  storage::CleanRoots roots_;
  const core::DeadMounts& dead_;
  std::set<std::string> seen_folders_;
};

/// The jobs of `games`, in game order (see SizeJobCollector).
std::vector<SizeJob> size_jobs_for_games(const std::vector<LutrisGame>& games,
                                         const StorageRoots& roots, const core::DeadMounts& dead);

/// Hands jobs to `take` one by one, in order.
using SizeJobFeed = std::function<void(const std::function<void(SizeJob&&)>& take)>;

/// The jobs of every installed game, from the storage listing and the Lutris library, each
/// handed over as soon as its game file is read. The volumes and game folders that may stop
/// answering are asked through `health`, which must outlive the feed.
SizeJobFeed installed_game_jobs(storage::VolumeHealth& health);

/// installed_game_jobs() gathered.
std::vector<SizeJob> collect_size_jobs(storage::VolumeHealth& health);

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

/// Measures the stale folders with one `du` for each file system's folders, all file systems
/// at once (folders on one file system share its disk, so measuring them at the same time only
/// makes them wait for each other) and each folder handed to its du as soon as the feed gives
/// its job, each folder bounded to 60 seconds. Once the feed has ended, takes their sizes one
/// after another, volume by volume (the volumes in the order of their first stale job), until
/// the budget (sizes_budget_secs, counted from then) is used up, calling `progress` before
/// each; then stores the new sizes, drops entries of vanished folders and records the folders
/// left over under `scope`. With no jobs the cache file is left untouched. Entries on the file
/// systems of `dead` (read once the feed has ended) are kept for when their volume is back.
SizeRefreshStats refresh_sizes(const core::DeadMounts& dead, const std::string& scope,
                               const SizeJobFeed& feed, const core::SizeProgressSink& progress);

/// refresh_sizes over the jobs of a list.
SizeRefreshStats refresh_sizes(const core::DeadMounts& dead, const std::string& scope,
                               const std::vector<SizeJob>& jobs,
                               const core::SizeProgressSink& progress);

}  // namespace tarnwick::lutris

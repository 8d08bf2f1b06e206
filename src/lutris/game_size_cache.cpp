#include "lutris/game_size_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "core/decimal.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/paths.h"
#include "core/size_sum.h"
#include "lutris/game_database.h"
#include "lutris/installation.h"
#include "lutris/size_budget.h"
#include "storage/parallel_folder_sizes.h"
#include "storage/storage_listing.h"

namespace tarnwick::lutris {
namespace {

using SteadyClock = std::chrono::steady_clock;

/// Whole seconds since 1970, or 0 when the clock says otherwise.
std::int64_t unix_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(secs.count(), 0);
}

std::uint64_t whole_secs_since(SteadyClock::time_point start) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - start);
  return static_cast<std::uint64_t>(secs.count());
}

/// Measured less than the freshness limit before `now`. The age is taken modulo 2^64 as a
/// signed number, so a measurement from the future (a clock set back) counts as fresh.
bool is_fresh(const CacheEntry& entry, std::int64_t now) {
  auto age = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - entry.measured_at);
  return age < kFreshnessLimitSecs;
}

/// The job's entry when it carries the job's stamp and is fresh; otherwise nothing usable.
const CacheEntry* fresh_entry(const SizeJob& job, const Cache& cache, std::int64_t now) {
  auto found = cache.entries.find(job.path);
  if (found == cache.entries.end()) return nullptr;
  // A folder on a share that does not answer cannot be looked at: the cache says what it holds.
  if (job.unanswering) return &found->second;
  if (found->second.stamp != job.stamp) return nullptr;
  return is_fresh(found->second, now) ? &found->second : nullptr;
}

/// Each folder gets this long, so one hanging folder (a dead share) cannot eat the budget.
constexpr std::chrono::seconds kPerFolderLimit{60};

/// The stale jobs as the feed gives them, grouped by storage location (the locations in the
/// order of their first stale job), each folder handed to its file system's du at once.
class StaleJobs {
 public:
  explicit StaleJobs(storage::ParallelFolderSizes& sizes) : sizes_(sizes) {}

  void add(SizeJob&& job) {
    auto location = std::ranges::find(locations_, job.location);
    const auto list = static_cast<std::size_t>(location - locations_.begin());
    if (location == locations_.end()) {
      locations_.push_back(job.location);
      lists_.emplace_back();
    }
    sizes_.add(list, job.path, job.file_system);
    lists_[list].push_back(std::move(job));
    ++count_;
  }

  /// Each location's jobs, in the order they are measured.
  const std::vector<std::vector<SizeJob>>& lists() const { return lists_; }
  std::size_t count() const { return count_; }

 private:
  storage::ParallelFolderSizes& sizes_;
  std::vector<std::string> locations_;
  std::vector<std::vector<SizeJob>> lists_;
  std::size_t count_ = 0;
};

/// Merges the new sizes into the file as it is now (another run may have written it since
/// this one started), dropping entries whose folder is gone or not reachable; those of a
/// share that does not answer stay, for when it is back. A folder
/// measured in this run needs no second look: du found it, which is all a look a moment later
/// could say.
void store_refresh(const core::DeadMounts& dead, const std::string& scope,
                   const std::map<std::string, CacheEntry>& measured, std::uint64_t remaining) {
  Cache cache = load_cache();
  for (const auto& [path, entry] : measured) cache.entries.insert_or_assign(path, entry);
  std::erase_if(cache.entries, [&](const auto& item) {
    return !measured.contains(item.first) && !dead.is_fenced(item.first) &&
           !core::path_exists(item.first);
  });
  cache.pending[scope] = remaining;
  // A failed write keeps the previous file; the next refresh simply measures again.
  (void)save_cache(cache);
}

/// One refresh while it measures: the budget, the progress records, the counters and the
/// sizes measured so far.
class Refresh {
 public:
  Refresh(SteadyClock::time_point started, std::size_t job_count, std::size_t stale_count,
          const core::SizeProgressSink& progress)
      : started_(started),
        budget_secs_(sizes_budget_secs()),
        stale_count_(stale_count),
        progress_(progress),
        stats_{.reused = job_count - stale_count, .remaining = stale_count, .games = job_count} {}

  /// Reports `job` as the next folder measured; false, reporting nothing, once the budget is
  /// used up. (Checked before each folder, so one slow folder can overrun it by its limit.)
  bool start(const SizeJob& job) {
    if (whole_secs_since(started_) >= budget_secs_) return false;
    if (progress_) progress_(started_count_, stale_count_, job.path);
    ++started_count_;
    stats_.remaining = stale_count_ - started_count_;
    return true;
  }

  /// Counts the outcome of the folder started last.
  void finish(const SizeJob& job, std::optional<std::uint64_t> bytes) {
    if (!bytes) {
      ++stats_.failed;
      return;
    }
    measured_.insert_or_assign(job.path,
                               CacheEntry{.stamp = job.stamp,
                                          .bytes = *bytes,
                                          .measured_at = static_cast<std::uint64_t>(unix_now())});
    ++stats_.measured;
  }

  /// The counters, with the time taken so far.
  SizeRefreshStats stats() const {
    SizeRefreshStats stats = stats_;
    stats.elapsed_secs = whole_secs_since(started_);
    return stats;
  }
  const std::map<std::string, CacheEntry>& measured() const { return measured_; }

 private:
  SteadyClock::time_point started_;
  std::uint64_t budget_secs_;
  std::size_t stale_count_;
  const core::SizeProgressSink& progress_;
  std::size_t started_count_ = 0;
  SizeRefreshStats stats_;
  std::map<std::string, CacheEntry> measured_;
};

/// Takes the sizes in the measuring order, starting each folder in turn until the budget is
/// used up. The progress records of folders already measured may wait in the output buffer;
/// they are sent before waiting for du.
void measure_stale(const StaleJobs& stale, storage::ParallelFolderSizes& sizes, Refresh& refresh) {
  const auto& lists = stale.lists();
  for (std::size_t list = 0; list < lists.size(); ++list) {
    for (std::size_t index = 0; index < lists[list].size(); ++index) {
      const SizeJob& job = lists[list][index];
      if (!refresh.start(job)) return;
      if (!sizes.has_outcome(list, index)) core::flush_events();
      refresh.finish(job, sizes.outcome(list, index));
    }
  }
}

/// Hands every stale job of the feed to its file system's du while the feed goes on, then
/// takes their sizes; nothing when the feed had no job. Each du still at work is stopped on
/// return, at its next total (or its folder's limit).
std::optional<Refresh> measure_fed_jobs(const SizeJobFeed& feed,
                                        const core::SizeProgressSink& progress) {
  const Cache cache = load_cache();
  const std::int64_t now = unix_now();
  storage::ParallelFolderSizes sizes(kPerFolderLimit);
  StaleJobs stale(sizes);
  std::size_t job_count = 0;
  feed([&](SizeJob&& job) {
    ++job_count;
    if (needs_measuring(job, cache, now)) stale.add(std::move(job));
  });
  sizes.close_input();
  if (job_count == 0) return std::nullopt;
  Refresh refresh(SteadyClock::now(), job_count, stale.count(), progress);
  measure_stale(stale, sizes, refresh);
  return refresh;
}

}  // namespace

FolderLook look_at_folder(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return {.stamp = "?"};
  return {.stamp = status.st_mtim.tv_sec < 0 ? "?" : std::to_string(status.st_mtim.tv_sec),
          .file_system = static_cast<std::uint64_t>(status.st_dev)};
}

std::string folder_stamp(const std::string& folder) { return look_at_folder(folder).stamp; }

std::optional<SizeJob> SizeJobCollector::job_for(const LutrisGame& game) {
  if (!game.exe || game.exe->empty()) return std::nullopt;
  auto folder = install_dir_for_exe(*game.exe, roots_);
  if (!folder) return std::nullopt;
  std::string location = location_of(*folder, roots_);
  if (location == kMissingLocation || !seen_folders_.insert(*folder).second) return std::nullopt;
  if (dead_.is_fenced(*folder)) {
    return SizeJob{
        .path = *folder, .location = std::move(location), .stamp = "?", .unanswering = true};
  }
  FolderLook look = look_at_folder(*folder);
  return SizeJob{.path = *folder,
                 .location = std::move(location),
                 .stamp = std::move(look.stamp),
                 .file_system = look.file_system};
}

std::vector<SizeJob> size_jobs_for_games(const std::vector<LutrisGame>& games,
                                         const StorageRoots& roots, const core::DeadMounts& dead) {
  SizeJobCollector collector(roots, dead);
  std::vector<SizeJob> jobs;
  for (const LutrisGame& game : games) {
    if (auto job = collector.job_for(game)) jobs.push_back(std::move(*job));
  }
  return jobs;
}

SizeJobFeed installed_game_jobs(storage::VolumeHealth& health) {
  return [&health](const std::function<void(SizeJob &&)>& take) {
    SizeJobCollector collector(storage::configured_roots(health, core::storage_config_dir()),
                               health.dead());
    const LutrisInstallation lutris = find_lutris_installation();
    for_each_lutris_game(health, lutris.db_path, lutris.games_dir, [&](LutrisGame&& game) {
      if (auto job = collector.job_for(game)) take(std::move(*job));
    });
  };
}

std::vector<SizeJob> collect_size_jobs(storage::VolumeHealth& health) {
  std::vector<SizeJob> jobs;
  installed_game_jobs(health)([&](SizeJob&& job) { jobs.push_back(std::move(job)); });
  return jobs;
}

bool needs_measuring(const SizeJob& job, const Cache& cache, std::int64_t now) {
  return !job.unanswering && fresh_entry(job, cache, now) == nullptr;
}

std::map<std::string, std::uint64_t> cached_sizes(const std::vector<SizeJob>& jobs) {
  const Cache cache = load_cache();
  const std::int64_t now = unix_now();
  std::map<std::string, std::uint64_t> sizes;
  for (const SizeJob& job : jobs) {
    if (const CacheEntry* entry = fresh_entry(job, cache, now)) sizes[job.path] = entry->bytes;
  }
  return sizes;
}

std::map<std::string, std::uint64_t> game_bytes_map(const std::vector<SizeJob>& jobs) {
  const auto sizes = cached_sizes(jobs);
  std::map<std::string, std::uint64_t> totals;
  std::set<std::string> incomplete;
  for (const SizeJob& job : jobs) {
    if (job.location.empty()) continue;
    if (auto size = sizes.find(job.path); size != sizes.end()) {
      totals[job.location] = core::add_sizes(totals[job.location], size->second);
    } else {
      incomplete.insert(job.location);
    }
  }
  // A partial sum would understate the location; it is measured as a whole instead.
  std::erase_if(totals, [&](const auto& total) { return incomplete.contains(total.first); });
  return totals;
}

std::uint64_t pending_size_total() {
  std::uint64_t total = 0;
  for (const auto& [scope, count] : load_cache().pending) total = core::add_sizes(total, count);
  return total;
}

SizeRefreshStats refresh_sizes(const core::DeadMounts& dead, const std::string& scope,
                               const SizeJobFeed& feed, const core::SizeProgressSink& progress) {
  const std::optional<Refresh> refresh = measure_fed_jobs(feed, progress);
  if (!refresh) return {};
  store_refresh(dead, scope, refresh->measured(), refresh->stats().remaining);
  return refresh->stats();
}

SizeRefreshStats refresh_sizes(const core::DeadMounts& dead, const std::string& scope,
                               const std::vector<SizeJob>& jobs,
                               const core::SizeProgressSink& progress) {
  return refresh_sizes(
      dead, scope,
      [&](const std::function<void(SizeJob &&)>& take) {
        for (SizeJob job : jobs) take(std::move(job));
      },
      progress);
}

}  // namespace tarnwick::lutris

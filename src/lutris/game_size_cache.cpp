#include "lutris/game_size_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <span>

#include "core/decimal.h"
#include "core/locations.h"
#include "core/paths.h"
#include "lutris/game_database.h"
#include "lutris/size_budget.h"
#include "storage/storage_listing.h"
#include "storage/parallel_folder_sizes.h"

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
  if (found == cache.entries.end() || found->second.stamp != job.stamp) return nullptr;
  return is_fresh(found->second, now) ? &found->second : nullptr;
}

/// Each folder gets this long, so one hanging folder (a dead share) cannot eat the budget.
constexpr std::chrono::seconds kPerFolderLimit{60};

/// The stale jobs in the order they are measured: together by storage location, so each
/// volume's folders go to one du (the locations in the order of their first job, each one's
/// jobs in job order).
std::vector<const SizeJob*> jobs_needing_measuring(const std::vector<SizeJob>& jobs) {
  const Cache cache = load_cache();
  const std::int64_t now = unix_now();
  std::vector<const SizeJob*> stale;
  for (const SizeJob& job : jobs) {
    if (needs_measuring(job, cache, now)) stale.push_back(&job);
  }
  std::vector<std::string> locations;
  for (const SizeJob* job : stale) {
    if (std::ranges::find(locations, job->location) == locations.end()) {
      locations.push_back(job->location);
    }
  }
  std::ranges::stable_sort(stale, {}, [&](const SizeJob* job) {
    return std::ranges::find(locations, job->location) - locations.begin();
  });
  return stale;
}

/// Consecutive jobs with the same location, as spans of the measuring order.
std::vector<std::span<const SizeJob* const>> volume_runs(const std::vector<const SizeJob*>& order) {
  std::vector<std::span<const SizeJob* const>> runs;
  for (auto first = order.begin(); first != order.end();) {
    auto last = std::find_if(first, order.end(), [&](const SizeJob* job) {
      return job->location != (*first)->location;
    });
    runs.emplace_back(first, last);
    first = last;
  }
  return runs;
}

/// Merges the new sizes into the file as it is now (another run may have written it since
/// this one started), dropping entries whose folder is gone or not reachable. A folder
/// measured in this run needs no second look: du found it, which is all a look a moment later
/// could say.
void store_refresh(const std::string& scope, const std::map<std::string, CacheEntry>& measured,
                   std::uint64_t remaining) {
  Cache cache = load_cache();
  for (const auto& [path, entry] : measured) cache.entries.insert_or_assign(path, entry);
  std::erase_if(cache.entries, [&](const auto& item) {
    return !measured.contains(item.first) && !core::path_exists(item.first);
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
        stats_{.reused = job_count - stale_count, .remaining = stale_count} {}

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
    measured_.insert_or_assign(job.path, CacheEntry{.stamp = job.stamp,
                                                    .bytes = *bytes,
                                                    .measured_at = static_cast<std::uint64_t>(unix_now())});
    ++stats_.measured;
  }

  const SizeRefreshStats& stats() const { return stats_; }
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

/// Each volume's folders, for its own du.
std::vector<std::vector<std::string>> folder_lists(
    const std::vector<std::span<const SizeJob* const>>& volumes) {
  std::vector<std::vector<std::string>> lists;
  lists.reserve(volumes.size());
  for (std::span<const SizeJob* const> volume : volumes) {
    auto& folders = lists.emplace_back();
    folders.reserve(volume.size());
    for (const SizeJob* job : volume) folders.push_back(job->path);
  }
  return lists;
}

/// Measures the stale jobs with one du per volume, every volume's du at work at the same time
/// so that the volumes' times overlap instead of adding up, and takes the sizes in the
/// measuring order, starting each folder in turn until the budget is used up. The first folder
/// is started before any du; once the budget stops the refresh, each du still at work is
/// stopped at its next total (or its folder's limit).
void measure_stale(const std::vector<const SizeJob*>& stale, Refresh& refresh) {
  const auto volumes = volume_runs(stale);
  if (volumes.empty() || !refresh.start(*volumes.front().front())) return;
  storage::ParallelFolderSizes sizes(folder_lists(volumes), kPerFolderLimit);
  for (std::size_t volume = 0; volume < volumes.size(); ++volume) {
    for (std::size_t index = 0; index < volumes[volume].size(); ++index) {
      const SizeJob& job = *volumes[volume][index];
      const bool started_already = volume == 0 && index == 0;
      if (!started_already && !refresh.start(job)) return;
      refresh.finish(job, sizes.outcome(volume, index));
    }
  }
}

}  // namespace

std::string folder_stamp(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || status.st_mtim.tv_sec < 0) return "?";
  return std::to_string(status.st_mtim.tv_sec);
}

std::vector<SizeJob> size_jobs_for_games(const std::vector<LutrisGame>& games,
                                         const StorageRoots& roots) {
  std::vector<SizeJob> jobs;
  std::set<std::string> seen_folders;
  for (const LutrisGame& game : games) {
    if (!game.exe || game.exe->empty()) continue;
    auto folder = install_dir_for_exe(*game.exe, roots);
    if (!folder) continue;
    std::string location = location_of(*folder, roots);
    if (location == kMissingLocation || !seen_folders.insert(*folder).second) continue;
    jobs.push_back(
        {.path = *folder, .location = std::move(location), .stamp = folder_stamp(*folder)});
  }
  return jobs;
}

std::vector<SizeJob> collect_size_jobs() {
  auto games = load_lutris_games(core::lutris_db_path(), core::lutris_games_dir());
  return size_jobs_for_games(games, storage::configured_roots(core::storage_config_dir()));
}

bool needs_measuring(const SizeJob& job, const Cache& cache, std::int64_t now) {
  return fresh_entry(job, cache, now) == nullptr;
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
      totals[job.location] += size->second;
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
  for (const auto& [scope, count] : load_cache().pending) total += count;
  return total;
}

SizeRefreshStats refresh_sizes(const std::string& scope, const std::vector<SizeJob>& jobs,
                               const core::SizeProgressSink& progress) {
  const auto started = SteadyClock::now();
  if (jobs.empty()) return {};
  const auto stale = jobs_needing_measuring(jobs);
  Refresh refresh(started, jobs.size(), stale.size(), progress);
  measure_stale(stale, refresh);
  store_refresh(scope, refresh.measured(), refresh.stats().remaining);
  SizeRefreshStats stats = refresh.stats();
  stats.elapsed_secs = whole_secs_since(started);
  return stats;
}

}  // namespace tarnwick::lutris

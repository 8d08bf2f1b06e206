/*
 * Tests the size cache: folder stamps and device lookups, turning games into one job per install
 * folder, the freshness rule, the listing views built from cached entries, and refresh_sizes run
 * inside a sandbox home whose du is often a script placed first on PATH. The refresh tests build
 * jobs from real folders, seed the cache file with store, run the refresh through the fixture's
 * progress recorder, then check the returned stats, the recorded progress calls, the arguments du
 * got and the saved cache. Each test gets its own sandbox and environment, so cache files and
 * budget settings do not carry over between tests.
 */
#include "lutris/game_size_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/file_io.h"
#include "core/process.h"
#include "lutris/size_budget.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;

// Whole seconds since 1970, the scale of CacheEntry::measured_at, so an entry stamped with it
// counts as just measured.
std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

/// Sets the folder's own modification time to `secs` since 1970.
void set_mtime(const std::string& folder, std::int64_t secs) {
  // Access and modification time are both set, and flags 0 follows a symbolic link; the exact time
  // lets a test compare folder_stamp with a fixed string.
  const struct timespec times[2] = {{.tv_sec = secs, .tv_nsec = 0}, {.tv_sec = secs, .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

// Walks the freshness edge around now = 1'000'000'000: 604799 seconds old is fresh, exactly
// kFreshnessLimitSecs (604800) old is stale, a measured_at after now still counts as fresh, and a
// different stamp or an entry filed under another folder forces measuring.
TEST(SizeFreshnessTest, NeedsMeasuring) {
  constexpr std::int64_t kNow = 1'000'000'000;
  const SizeJob job{.path = "/games/A", .location = "internal", .stamp = "100"};
  struct Case {
    const char* name;
    std::string path;
    CacheEntry entry;
    bool needed;
  };
  const Case cases[] = {
      {"fresh", "/games/A", {.stamp = "100", .measured_at = kNow - 604799}, false},
      {"a week old", "/games/A", {.stamp = "100", .measured_at = kNow - 604800}, true},
      {"from the future", "/games/A", {.stamp = "100", .measured_at = kNow + 100}, false},
      {"other stamp", "/games/A", {.stamp = "101", .measured_at = kNow}, true},
      {"other folder", "/games/B", {.stamp = "100", .measured_at = kNow}, true},
  };
  for (const auto& [name, path, entry, needed] : cases) {
    Cache cache;
    cache.entries[path] = entry;
    EXPECT_EQ(needs_measuring(job, cache, kNow), needed) << name;
  }
  // An empty cache has no entry at all, so the job must be measured.
  EXPECT_TRUE(needs_measuring(job, Cache{}, kNow));
}

/// A sandbox home holding the size cache, with its stand-in tools first on PATH and the
/// default budget.
class GameSizeCacheTest : public ::testing::Test {
 protected:
  using ProgressCall = std::tuple<std::size_t, std::size_t, std::string>;

  // HOME and XDG_CONFIG_HOME point into the sandbox so the cache file lands there; unsetting the
  // budget variable gives the default budget; prepending the sandbox bin folder makes a du script
  // written by a test win over the system du.
  void SetUp() override {
    env_.set("HOME", sandbox_.home().string());
    env_.set("XDG_CONFIG_HOME", sandbox_.config_dir().string());
    env_.unset(kSizesBudgetVariable);
    env_.prepend_path(sandbox_.bin_dir());
  }

  std::string path(const std::string& relative) const {
    return (sandbox_.root() / relative).string();
  }

  /// A game folder holding one file of `size` bytes.
  std::string game_folder(const std::string& relative, std::size_t size = 1000) const {
    // The file gives the folder a du size that grows with `size`; callers take the stamp only
    // after this write.
    fs::create_directories(path(relative));
    std::ofstream(path(relative) + "/game.bin") << std::string(size, 'x');
    return path(relative);
  }

  static SizeJob job_for(const std::string& folder) {
    // The stamp is read after the folder's file is written, and file_system stays 0, so every job
    // built here falls into one du.
    return {.path = folder, .location = "internal", .stamp = folder_stamp(folder)};
  }

  /// The job of a new game folder at `relative`, on storage `location`.
  SizeJob job_on(const std::string& relative, const char* location) const {
    // The file holds 100 bytes per character of the relative path, e.g. "sd/X" gives 400 bytes, so
    // folders with names of different lengths differ in size.
    SizeJob job = job_for(game_folder(relative, relative.size() * 100));
    job.location = location;
    return job;
  }

  /// job_on, with the card ("sd") taken as a file system of its own, so that it has a du of
  /// its own.
  SizeJob job_on_own_file_system(const std::string& relative, const char* location) const {
    SizeJob job = job_on(relative, location);
    // Any two distinct numbers will do: jobs are grouped by equal file_system, so the card gets
    // one du and every other location a second one.
    job.file_system = std::string_view(location) == "sd" ? 1 : 2;
    return job;
  }

  static CacheEntry fresh_entry(const SizeJob& job, std::uint64_t bytes) {
    // measured_at of now keeps it fresh for a week and the stamp matches the job, so the refresh
    // reuses it instead of measuring.
    return {.stamp = job.stamp, .bytes = bytes, .measured_at = unix_now()};
  }

  // A failing ASSERT here ends only this helper, yet still marks the test as failed.
  static void store(const Cache& cache) { ASSERT_TRUE(save_cache(cache)); }

  SizeRefreshStats refresh(const std::vector<SizeJob>& jobs) {
    // No dead mounts and the scope "volumes", which the tests later read back from cache.pending;
    // each progress call is kept as (position, count, folder).
    return refresh_sizes(
        core::DeadMounts(), "volumes", jobs,
        [this](std::size_t position, std::size_t count, const std::string& folder) {
          progress_.emplace_back(position, count, folder);
        });
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
  std::vector<ProgressCall> progress_;
};

// The stamp is the folder's own mtime: writing in a subfolder or appending to an existing file
// leaves it alone, a symbolic link reports its target's, and adding or removing a direct entry
// changes it.
TEST_F(GameSizeCacheTest, FolderStampIsTheFoldersOwnModificationTime) {
  const std::string folder = game_folder("games/A");
  fs::create_directories(folder + "/deep");
  set_mtime(folder, 1'000'000'000);
  EXPECT_EQ(folder_stamp(folder), "1000000000");

  std::ofstream(folder + "/deep/save.dat") << "changed deeper down";
  std::ofstream(folder + "/game.bin", std::ios::app) << "changed contents";
  EXPECT_EQ(folder_stamp(folder), "1000000000");

  fs::create_symlink(folder, path("link"));
  EXPECT_EQ(folder_stamp(path("link")), "1000000000");

  std::ofstream(folder + "/new.txt") << "added directly inside";
  // Creating an entry directly in the folder moves its mtime to now, far from 1'000'000'000.
  EXPECT_NE(folder_stamp(folder), "1000000000");
  // Reset first, so the removal alone is what moves the stamp.
  set_mtime(folder, 1'000'000'000);
  fs::remove(folder + "/new.txt");
  EXPECT_NE(folder_stamp(folder), "1000000000");

  // A missing folder gives the unknown stamp "?" and device 0.
  EXPECT_EQ(folder_stamp(path("games/missing")), "?");
  EXPECT_EQ(look_at_folder(path("games/missing")).file_system, 0u);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // file_system is the st_dev that stat reports for the folder.
  EXPECT_EQ(look_at_folder(folder).file_system, status.st_dev);
}

TEST_F(GameSizeCacheTest, FolderStampBefore1970IsUnknown) {
  const std::string folder = game_folder("games/Old");
  set_mtime(folder, -100);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // Some file systems clamp a negative time; the "?" rule can only be checked where -100 was
  // actually stored.
  if (status.st_mtim.tv_sec >= 0) GTEST_SKIP() << "this file system cannot hold times before 1970";
  EXPECT_EQ(folder_stamp(folder), "?");
}

// Six games give two jobs: alpha and alpha-editor share games/Alpha, the folder directly under the
// root even for an exe in bin; games with no exe or an empty exe give none despite their
// directory; an exe outside every root gives none.
TEST_F(GameSizeCacheTest, OneJobPerFolderUnderAStorageRoot) {
  const std::string alpha = game_folder("games/Alpha");
  const StorageRoots roots{{"internal", path("games")}, {"sd", path("sd")}};
  const std::vector<LutrisGame> games{
      {.slug = "alpha", .exe = alpha + "/bin/alpha.exe"},
      {.slug = "alpha-editor", .exe = alpha + "/editor.exe"},
      {.slug = "no-exe", .directory = path("games/Gamma")},
      {.slug = "empty-exe", .directory = path("games/Gamma"), .exe = ""},
      {.slug = "elsewhere", .exe = "/elsewhere/Epsilon/e.exe"},
      {.slug = "delta", .exe = path("sd/Delta/d.exe")},
  };
  // sd/Delta was never created, so its stamp is "?" and its file_system 0, yet it still gets a
  // job.
  const std::vector<SizeJob> expected{
      {.path = alpha,
       .location = "internal",
       .stamp = folder_stamp(alpha),
       .file_system = look_at_folder(alpha).file_system},
      {.path = path("sd/Delta"), .location = "sd", .stamp = "?"},
  };
  EXPECT_EQ(size_jobs_for_games(games, roots, core::DeadMounts()), expected);
}

// /g/D is exactly one week old and so stale: cached_sizes leaves it out, and game_bytes_map drops
// "sd" while "internal" sums A and B to 100 + 200 = 300; E, under an empty location, adds no key.
TEST_F(GameSizeCacheTest, ListingViewsUseFreshEntriesOnly) {
  auto job = [](const char* folder, const char* location) {
    return SizeJob{.path = folder, .location = location, .stamp = "1"};
  };
  const std::vector<SizeJob> jobs{job("/g/A", "internal"), job("/g/B", "internal"),
                                  job("/g/C", "sd"), job("/g/D", "sd"), job("/g/E", "")};
  Cache cache;
  for (const auto& [folder, bytes] :
       {std::pair{"/g/A", 100}, {"/g/B", 200}, {"/g/C", 300}, {"/g/E", 50}}) {
    cache.entries[folder] = {
        .stamp = "1", .bytes = static_cast<std::uint64_t>(bytes), .measured_at = unix_now()};
  }
  cache.entries["/g/D"] = {.stamp = "1", .bytes = 400, .measured_at = unix_now() - 604800};
  store(cache);

  EXPECT_EQ(cached_sizes(jobs), (std::map<std::string, std::uint64_t>{
                                    {"/g/A", 100}, {"/g/B", 200}, {"/g/C", 300}, {"/g/E", 50}}));
  // "sd" has a stale folder, so only a measurement of the whole volume can tell its usage.
  EXPECT_EQ(game_bytes_map(jobs), (std::map<std::string, std::uint64_t>{{"internal", 300}}));
}

// With no cache file the total is 0; otherwise the pending counts of all scopes add up, 2 + 3 = 5.
TEST_F(GameSizeCacheTest, PendingTotalSumsEveryScope) {
  EXPECT_EQ(pending_size_total(), 0u);
  store({.pending = {{"volumes", 2}, {"other", 3}}});
  EXPECT_EQ(pending_size_total(), 5u);
}

// An empty job list returns all-zero stats and writes nothing, so the fresh sandbox still has no
// cache file.
TEST_F(GameSizeCacheTest, NoJobsTouchNothing) {
  SizeRefreshStats stats = refresh({});
  EXPECT_EQ(stats.measured + stats.reused + stats.failed + stats.remaining + stats.elapsed_secs,
            0u);
  EXPECT_FALSE(fs::exists(cache_file_path()));
}

// First run measures both folders, each saved size must equal `du -sb` of the folder, and the
// second run over the same unchanged folders reuses both.
TEST_F(GameSizeCacheTest, MeasuresWithDuThenReusesFreshSizes) {
  const std::vector<SizeJob> jobs{job_for(game_folder("games/A", 5000)),
                                  job_for(game_folder("games/B", 7000))};
  const std::uint64_t before = unix_now();
  SizeRefreshStats stats = refresh(jobs);
  EXPECT_EQ(stats.measured, 2u);
  EXPECT_EQ(stats.reused + stats.failed + stats.remaining, 0u);
  // Progress comes once before each measured folder, with its 0-based position and the number of
  // stale folders.
  EXPECT_EQ(progress_, (std::vector<ProgressCall>{{0, 2, jobs[0].path}, {1, 2, jobs[1].path}}));

  Cache cache = load_cache();
  for (const SizeJob& job : jobs) {
    auto du = core::run_captured({"du", "-sb", job.path});
    ASSERT_TRUE(du && du->succeeded());
    const CacheEntry& entry = cache.entries.at(job.path);
    // du -sb prints bytes, a tab, the path and a newline, so rebuilding that line from the entry
    // compares the size byte for byte.
    EXPECT_EQ(std::to_string(entry.bytes) + "\t" + job.path + "\n", du->out);
    EXPECT_EQ(entry.stamp, job.stamp);
    EXPECT_GE(entry.measured_at, before);
    EXPECT_LE(entry.measured_at, unix_now());
  }
  EXPECT_EQ(cache.pending, (std::map<std::string, std::uint64_t>{{"volumes", 0}}));

  // Pending is set to 9 so the second run must overwrite it: a refresh that only reuses sizes
  // still records 0 left over.
  cache.pending["volumes"] = 9;
  store(cache);
  progress_.clear();
  stats = refresh(jobs);
  EXPECT_EQ(stats.reused, 2u);
  EXPECT_EQ(stats.measured + stats.failed + stats.remaining, 0u);
  // Reused folders are not measured, so progress is never called.
  EXPECT_TRUE(progress_.empty());
  EXPECT_EQ(load_cache().pending.at("volumes"), 0u);
}

TEST_F(GameSizeCacheTest, BudgetStopsBeforeTheNextFolder) {
  // The script sleeps a second before answering, so waiting for the first folder's size uses up
  // the one-second budget and no later folder is taken.
  env_.set(kSizesBudgetVariable, "1");
  const std::string handed_over = path("du-input");
  // After the shared prefix the script's arguments are the folders it was handed; it writes them
  // to du-input one per line, then answers each with 4096 bytes in du's NUL-ended format.
  sandbox_.stand_in_script("du", std::string(testing::kDuFoldersFromInput) +
                                     "printf '%s\\n' \"$@\" > '" + handed_over +
                                     "'\n"
                                     "sleep 1\nfor f; do printf '4096\\t%s\\0' \"$f\"; done\n");
  std::vector<SizeJob> jobs;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    jobs.push_back(job_for(game_folder(std::string("games/") + name)));
  }
  // C's fresh entry makes it reused: it is absent from du-input and counted in reused.
  store({.entries = {{jobs[2].path, fresh_entry(jobs[2], 10)}}});

  SizeRefreshStats stats =
      refresh_sizes(core::DeadMounts(), "volumes", jobs,
                    [&](std::size_t position, std::size_t count, const std::string& folder) {
                      progress_.emplace_back(position, count, folder);
                    });

  // du reported all four at once after a second; only the first had been started by then.
  EXPECT_EQ(stats.measured, 1u);
  EXPECT_EQ(stats.failed, 0u);
  // B, D and E were answered but not taken in time; progress counts 4 stale folders but is called
  // only for A.
  EXPECT_EQ(stats.remaining, 3u);
  EXPECT_EQ(stats.reused, 1u);
  EXPECT_EQ(progress_, (std::vector<ProgressCall>{{0, 4, jobs[0].path}}));
  // All jobs have file_system 0, so one du reads the NUL-separated folder list from standard input
  // and counts hard-linked files each time they appear.
  EXPECT_EQ(sandbox_.calls("du"),
            (std::vector<testing::Argv>{{"--null", "--count-links", "-sb", "--files0-from=-"}}));
  EXPECT_EQ(testing::read_file(handed_over),
            jobs[0].path + "\n" + jobs[1].path + "\n" + jobs[3].path + "\n" + jobs[4].path + "\n");

  Cache cache = load_cache();
  EXPECT_EQ(cache.entries.at(jobs[0].path).bytes, 4096u);
  // A size du gave but the refresh did not take within the budget is not stored.
  EXPECT_FALSE(cache.entries.contains(jobs[1].path));
  // "volumes" is the only scope in this sandbox, so its leftover count is also the total.
  EXPECT_EQ(cache.pending.at("volumes"), stats.remaining);
  EXPECT_EQ(pending_size_total(), stats.remaining);
}

// The card's du reports its first folder (7 bytes) and exits 1 before the others; the internal du
// passes its folders to the system du. The answered card folder keeps its size, its two unanswered
// ones fail, and the internal folders are still measured.
TEST_F(GameSizeCacheTest, OneDuPerVolumeAndAFailingOneFailsOnlyItsFolders) {
  // The SD card's du ends without a word after its first folder.
  sandbox_.stand_in_script("du", std::string(testing::kDuFoldersFromInput) +
                                     "[[ \"$1\" == */sd/* ]] && "
                                     "{ printf '7\\t%s\\0' \"$1\"; exit 1; }\n"
                                     "printf '%s\\0' \"$@\" | /usr/bin/du --null --count-links -sb "
                                     "--files0-from=-\n");
  const std::vector<SizeJob> jobs{
      job_on_own_file_system("sd/X", "sd"), job_on_own_file_system("games/A", "internal"),
      job_on_own_file_system("sd/Y", "sd"), job_on_own_file_system("games/B", "internal"),
      job_on_own_file_system("sd/Z", "sd")};
  SizeRefreshStats stats = refresh(jobs);

  // Volumes are taken in the order of their first stale job: the card first (sd/X leads the list)
  // with X, Y, Z, then internal with A, B, the positions running 0 to 4 across both.
  EXPECT_EQ(progress_, (std::vector<ProgressCall>{{0, 5, jobs[0].path},
                                                  {1, 5, jobs[2].path},
                                                  {2, 5, jobs[4].path},
                                                  {3, 5, jobs[1].path},
                                                  {4, 5, jobs[3].path}}));
  // Two file systems, 1 and 2, so two du runs.
  EXPECT_EQ(sandbox_.calls("du").size(), 2u);
  EXPECT_EQ(stats.measured, 3u);
  EXPECT_EQ(stats.failed, 2u);
  EXPECT_EQ(stats.remaining, 0u);
  const Cache cache = load_cache();
  EXPECT_EQ(cache.entries.at(jobs[0].path).bytes, 7u);
  // Y got no answer and had no earlier entry, so nothing is stored for it.
  EXPECT_FALSE(cache.entries.contains(jobs[2].path));
  for (const SizeJob& job : {jobs[1], jobs[3]}) {
    auto du = core::run_captured({"/usr/bin/du", "-sb", job.path});
    ASSERT_TRUE(du && du->succeeded());
    EXPECT_EQ(std::to_string(cache.entries.at(job.path).bytes) + "\t" + job.path + "\n", du->out);
  }
}

TEST_F(GameSizeCacheTest, VolumesAreMeasuredAtOnceAndTakenInOrder) {
  // The SD card's du waits for the internal one to have started; measured one after the
  // other, it would give up. Each total is the folder's path length, so a size given to the
  // wrong folder shows.
  const std::string started = path("internal-du-started");
  // The card's du polls for the marker 200 times, 0.05 seconds apart, about 10 seconds in all, and
  // fails if it never appears; the internal du creates the marker as soon as it starts.
  sandbox_.stand_in_script("du", std::string(testing::kDuFoldersFromInput) +
                                     "if [[ \"$1\" == */sd/* ]]; then\n"
                                     "  for _ in {1..200}; do [[ -e '" +
                                     started +
                                     "' ]] && break; sleep 0.05; done\n"
                                     "  [[ -e '" +
                                     started +
                                     "' ]] || exit 1\n"
                                     "else\n  : > '" +
                                     started +
                                     "'\nfi\n"
                                     "for f; do printf '%d\\t%s\\0' \"${#f}\" \"$f\"; done\n");
  const std::vector<SizeJob> jobs{job_on_own_file_system("sd/X", "sd"),
                                  job_on_own_file_system("games/A", "internal"),
                                  job_on_own_file_system("sd/Long-Y", "sd"),
                                  job_on_own_file_system("games/Longer-B", "internal")};
  SizeRefreshStats stats = refresh(jobs);

  // Although both du runs overlap, sizes are still taken volume by volume: the card's X and Long-Y
  // before internal's A and Longer-B.
  EXPECT_EQ(
      progress_,
      (std::vector<ProgressCall>{
          {0, 4, jobs[0].path}, {1, 4, jobs[2].path}, {2, 4, jobs[1].path}, {3, 4, jobs[3].path}}));
  EXPECT_EQ(stats.measured, 4u);
  EXPECT_EQ(stats.failed, 0u);
  const Cache cache = load_cache();
  for (const SizeJob& job : jobs) EXPECT_EQ(cache.entries.at(job.path).bytes, job.path.size());
}

// job_on leaves file_system at 0, so the two locations share one du, yet progress still groups the
// folders by location in the order of each location's first stale job.
TEST_F(GameSizeCacheTest, VolumesOnOneFileSystemShareOneDu) {
  sandbox_.stand_in_script("du", "exec /usr/bin/du \"$@\"\n");
  const std::vector<SizeJob> jobs{job_on("sd/X", "sd"), job_on("games/A", "internal"),
                                  job_on("sd/Long-Y", "sd"), job_on("games/Longer-B", "internal")};
  // The single-du expectation holds only while both locations report the same file_system.
  ASSERT_EQ(jobs[0].file_system, jobs[1].file_system);
  SizeRefreshStats stats = refresh(jobs);

  EXPECT_EQ(sandbox_.calls("du").size(), 1u);
  EXPECT_EQ(
      progress_,
      (std::vector<ProgressCall>{
          {0, 4, jobs[0].path}, {1, 4, jobs[2].path}, {2, 4, jobs[1].path}, {3, 4, jobs[3].path}}));
  EXPECT_EQ(stats.measured, 4u);
  const Cache cache = load_cache();
  for (const SizeJob& job : jobs) {
    auto du = core::run_captured({"/usr/bin/du", "-sb", job.path});
    ASSERT_TRUE(du && du->succeeded());
    EXPECT_EQ(std::to_string(cache.entries.at(job.path).bytes) + "\t" + job.path + "\n", du->out);
  }
}

TEST_F(GameSizeCacheTest, FailedMeasurementKeepsTheOldEntry) {
  const SizeJob job = job_for(game_folder("games/A"));
  // Its stamp differs from the job's, so the folder is measured, and a failed measurement must
  // leave these 10 bytes in place.
  const CacheEntry old{.stamp = "older", .bytes = 10, .measured_at = unix_now()};
  struct Case {
    std::string du_body;
    std::optional<std::uint64_t> bytes;
  };
  // A leading plus sign still reads as 7; a size printed next to a read error and exit status 1 is
  // discarded; a du that prints nothing fails.
  const Case cases[] = {
      {R"(printf '+7\t%s\0' "$1")", 7},
      {R"(echo "du: cannot read directory '$1/saves'" >&2; printf '5\t%s\0' "$1"; exit 1)",
       std::nullopt},
      {"exit 1", std::nullopt},
  };
  for (const auto& [du_body, bytes] : cases) {
    // The old entry is stored again before each case, so every case starts from it.
    store({.entries = {{job.path, old}}});
    sandbox_.stand_in_script("du", std::string(testing::kDuFoldersFromInput) + du_body);
    SizeRefreshStats stats = refresh({job});
    EXPECT_EQ(stats.measured, bytes ? 1u : 0u) << du_body;
    EXPECT_EQ(stats.failed, bytes ? 0u : 1u) << du_body;
    EXPECT_EQ(load_cache().entries.at(job.path).bytes, bytes.value_or(old.bytes)) << du_body;
  }
}

// The missing job folder fails and its entry goes; Removed, gone from disk and not a job, is
// dropped too; Kept still exists, so its stale entry stays although no job names it.
TEST_F(GameSizeCacheTest, VanishedFoldersFailAndLoseTheirEntries) {
  const SizeJob gone = job_for(path("games/Gone"));
  ASSERT_EQ(gone.stamp, "?");
  const std::string kept = game_folder("games/Kept");
  store({.entries = {
             {gone.path, {.stamp = "1", .bytes = 10, .measured_at = unix_now()}},
             {kept, {.stamp = "1", .bytes = 20, .measured_at = 0}},
             {path("games/Removed"), {.stamp = "1", .bytes = 30, .measured_at = unix_now()}}}});

  SizeRefreshStats stats = refresh({gone});
  EXPECT_EQ(stats.failed, 1u);
  EXPECT_EQ(stats.measured, 0u);
  std::vector<std::string> remaining_paths;
  for (const auto& [folder, entry] : load_cache().entries) remaining_paths.push_back(folder);
  EXPECT_EQ(remaining_paths, std::vector<std::string>{kept});
}

// The version-one entry has a matching stamp and a fresh time, yet the folder is measured again
// and the file is rewritten so its text equals cache_file_text of what it parses to.
TEST_F(GameSizeCacheTest, VersionOneFileIsReplacedInTheCurrentLayout) {
  const SizeJob job = job_for(game_folder("games/A"));
  sandbox_.write_file(cache_file_path(), R"({"version": 1, "entries": {")" + job.path +
                                             R"(": {"stamp": ")" + job.stamp +
                                             R"(", "bytes": 1, "measured_at": )" +
                                             std::to_string(unix_now()) + "}}}");
  EXPECT_EQ(refresh({job}).measured, 1u);
  auto text = core::read_text_limited(cache_file_path(), core::kFileReadLimit);
  ASSERT_TRUE(text);
  auto cache = parse_cache(*text);
  ASSERT_TRUE(cache);
  EXPECT_EQ(*text, cache_file_text(*cache));
  EXPECT_NE(cache->entries.at(job.path).bytes, 1u);
}

// The progress callback saves an entry for another folder while the refresh runs; both that entry
// and the job's new one must be in the file afterwards, so the refresh's save must not write back
// only what it read before measuring.
TEST_F(GameSizeCacheTest, EntriesWrittenDuringTheRefreshAreKept) {
  const SizeJob job = job_for(game_folder("games/A"));
  const std::string other = game_folder("games/Other");
  const CacheEntry other_entry{
      .stamp = folder_stamp(other), .bytes = 123, .measured_at = unix_now()};
  refresh_sizes(
      core::DeadMounts(), "volumes", {job}, [&](std::size_t, std::size_t, const std::string&) {
        store({.entries = {{other, other_entry}}});  // a second refresh finishing meanwhile
      });
  Cache cache = load_cache();
  EXPECT_TRUE(cache.entries.contains(job.path));
  EXPECT_EQ(cache.entries.at(other), other_entry);
}

}  // namespace
}  // namespace tarnwick::lutris

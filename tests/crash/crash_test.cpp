// Killing the program with SIGKILL at many points of a move and of a removal, then checking
// that nothing was lost and that running the same command again finishes the job.
//
// Kill points come from the program's own output where it prints some (after the k-th line)
// and otherwise from delays drawn from a seeded generator. CRASH_SEED replays a run's points;
// CRASH_LINE_POINTS and CRASH_DELAY_POINTS set how many points of each kind are tried
// (`make crash` tries many more than `make test`).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "steam/shortcuts_vdf.h"
#include "support/killed_run.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"
#include "support/shortcuts_fixture.h"
#include "support/temp_dir.h"
#include "world_files.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using std::chrono::microseconds;

int env_number(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::uint64_t crash_seed() {
  const char* value = std::getenv("CRASH_SEED");
  if (value != nullptr && *value != '\0') return std::strtoull(value, nullptr, 10);
  return std::random_device{}();
}

/// The kill points of one scenario: after each of up to `line_points` output lines of an uncut
/// run, then `delay_points` delays up to the uncut run's length.
std::vector<KillPoint> kill_points(std::size_t uncut_lines, microseconds uncut_took,
                                   std::mt19937_64& random) {
  std::vector<KillPoint> points;
  const std::size_t line_points =
      std::min<std::size_t>(uncut_lines, env_number("CRASH_LINE_POINTS", 12));
  for (std::size_t index = 0; index < line_points; ++index) {
    // Spread over the whole output when there are more lines than points.
    const auto lines = static_cast<int>(1 + index * uncut_lines / line_points);
    points.push_back({.after_lines = lines, .whole_group = index % 2 == 0});
  }
  std::uniform_int_distribution<std::int64_t> delay(0, uncut_took.count());
  for (int index = 0; index < env_number("CRASH_DELAY_POINTS", 12); ++index) {
    points.push_back({.after = microseconds(delay(random)), .whole_group = index % 2 == 0});
  }
  return points;
}

std::string describe(const KillPoint& point, std::uint64_t seed) {
  std::string text = "CRASH_SEED=" + std::to_string(seed) + ", kill ";
  text += point.after_lines ? "after line " + std::to_string(*point.after_lines)
                            : "after " + std::to_string(point.after->count()) + " us";
  return text + (point.whole_group ? " (whole process group)" : " (program only)");
}

/// The failures the running test has recorded (passing checks record nothing).
int failures_so_far() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

/// Tallies what the harness tried, printed at the end of each scenario.
struct Tally {
  int tried = 0;
  int not_reached = 0;  ///< the program had ended before the kill point
  int broken = 0;       ///< points after which an invariant failed
};

void print_tally(const std::string& scenario, const Tally& tally, std::uint64_t seed) {
  std::printf(
      "[crash] %s: %d kill points tried (%d after the program had ended), %d broke an "
      "invariant; CRASH_SEED=%llu\n",
      scenario.c_str(), tally.tried, tally.not_reached, tally.broken,
      static_cast<unsigned long long>(seed));
}

/// Two volumes, "internal" and "sd", each with a Games folder, and a Lutris library.
class TwoVolumes : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult saved = save_local_volumes(sandbox_, {{"internal", internal_}, {"sd", sd_}});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  /// A Wine game whose executable lies in `folder`.
  std::int64_t add_game(const std::string& slug, const fs::path& folder, const fs::path& prefix) {
    return library_.add_game_with_file(
        {.name = slug, .slug = slug, .runner = "wine", .configpath = slug},
        (folder / kGameExe).string(), prefix.string());
  }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
};

// ---------------------------------------------------------------------------------------------
// A move of a group of two folders between two volumes.

class MoveUnderKills : public TwoVolumes {
 protected:
  void SetUp() override {
    sandbox_.set_env("MIGRATE_OWNER", "root");
    sandbox_.set_env("MIGRATE_GROUP", "root");
    TwoVolumes::SetUp();
    if (HasFatalFailure()) return;
    folders_["Alpha"] = write_game_folder(internal_ / "Alpha", 1);
    folders_["AlphaDLC"] = write_game_folder(internal_ / "AlphaDLC", 2);
    folders_["Other"] = write_game_folder(sd_ / "Other", 3);
    add_game("alpha", internal_ / "Alpha", internal_ / "Alpha");
    add_game("alpha-dlc", internal_ / "AlphaDLC", internal_ / "AlphaDLC/Alpha");
    add_game("other", sd_ / "Other", sd_ / "Other");
    ASSERT_EQ(sandbox_.run({"sizes-refresh"}).exit_code, 0);
    world_.emplace(sandbox_, std::vector<fs::path>{"internal", "sd", "config", "data"});
    volumes_json_ = read_file(sandbox_.config_dir() / "tarnwick-helper/volumes.json");
  }

  /// Every game file complete in at least one place, every Lutris file pointing at a complete
  /// copy, the files the move does not change unchanged.
  void expect_nothing_lost() {
    for (const auto& [name, manifest] : folders_) {
      EXPECT_TRUE(holds_copy(internal_ / name, manifest) || holds_copy(sd_ / name, manifest))
          << name << " is complete nowhere";
    }
    for (const auto& [slug, exe] : lutris_exes(library_.games_dir())) {
      const fs::path folder = game_folder_of(exe);
      EXPECT_TRUE(folders_.contains(folder.filename().string()) &&
                  holds_copy(folder, folders_.at(folder.filename().string())))
          << slug << " points at " << exe << ", which is no complete copy";
    }
    EXPECT_EQ(read_file(sandbox_.config_dir() / "tarnwick-helper/volumes.json"), volumes_json_);
    EXPECT_TRUE(Json::accept(read_file(sandbox_.config_dir() / "tarnwick-helper/game-sizes.json")));
    EXPECT_EQ(database_check(sandbox_, library_.db_path()), "ok");
  }

  /// The finished move: one exact copy on the target, nothing left on the source or in the
  /// work folders, Lutris pointing at the target.
  void expect_moved() {
    for (const std::string name : {"Alpha", "AlphaDLC"}) {
      EXPECT_EQ(tree_of(sd_ / name), folders_.at(name)) << name;
      EXPECT_FALSE(fs::exists(internal_ / name)) << name;
    }
    EXPECT_EQ(tree_of(sd_ / "Other"), folders_.at("Other"));
    for (const auto& [slug, exe] : lutris_exes(library_.games_dir())) {
      EXPECT_TRUE(exe.starts_with(sd_.string() + "/")) << slug << ": " << exe;
    }
    EXPECT_EQ(files_below(internal_ / ".tarnwick-storage"), 0u);
    EXPECT_EQ(files_below(sd_ / ".tarnwick-storage"), 0u);
  }

  fs::path game_folder_of(const std::string& exe) const {
    for (const fs::path& root : {internal_, sd_}) {
      if (exe.starts_with(root.string() + "/")) {
        return root / *fs::path(exe.substr(root.string().size() + 1)).begin();
      }
    }
    return {};
  }

  const Argv command_ = {"migrate", "--group", "Alpha", "--target", "sd"};
  std::map<std::string, Tree> folders_;
  std::optional<WorldCopy> world_;
  std::string volumes_json_;
};

TEST_F(MoveUnderKills, NothingIsLostAndARerunFinishesTheMove) {
  const std::uint64_t seed = crash_seed();
  std::mt19937_64 random(seed);
  const KilledRun uncut = run_and_kill(sandbox_, command_, {});
  ASSERT_FALSE(uncut.killed);
  ASSERT_EQ(uncut.exit_code, 0);
  expect_moved();

  Tally tally;
  for (const KillPoint& point : kill_points(uncut.lines.size(), uncut.took, random)) {
    SCOPED_TRACE(describe(point, seed));
    world_->restore();
    const int failures_before = failures_so_far();
    const KilledRun killed = run_and_kill(sandbox_, command_, point);
    ++tally.tried;
    if (!killed.killed) ++tally.not_reached;
    if (!point.whole_group) {
      EXPECT_EQ(processes_still_running(sandbox_.root().string()), std::vector<std::string>{})
          << "a child outlived the killed program";
    }
    expect_nothing_lost();
    const KilledRun rerun = run_and_kill(sandbox_, command_, {});
    EXPECT_EQ(rerun.exit_code, 0) << (rerun.lines.empty() ? "" : rerun.lines.back());
    expect_moved();
    if (failures_so_far() != failures_before) ++tally.broken;
  }
  print_tally("migrate", tally, seed);
}

// ---------------------------------------------------------------------------------------------
// The removal of one game with its rows, game file, Steam shortcut and collections, on disk.

/// Everything a removal may change, to compare with the states before and after it.
struct RemovalState {
  std::string rows;
  bool foo_folder = false;
  bool foo_file = false;
  std::string shortcuts;
  std::string localconfig;
  std::string cloud;
  bool operator==(const RemovalState&) const = default;
};

void PrintTo(const RemovalState& state, std::ostream* out) {
  *out << "rows " << ::testing::PrintToString(state.rows) << ", Foo folder " << state.foo_folder
       << ", foo.yml " << state.foo_file << ", shortcuts.vdf of " << state.shortcuts.size()
       << " bytes, localconfig.vdf " << ::testing::PrintToString(state.localconfig) << ", cloud "
       << ::testing::PrintToString(state.cloud);
}

class RemovalUnderKills : public TwoVolumes {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a process view of its own";
    // No Steam of this machine, or of a test running alongside, is seen.
    sandbox_.set_launcher({"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"});
    TwoVolumes::SetUp();
    if (HasFatalFailure()) return;
    write_game_folder(internal_ / "Foo", 4);
    bar_ = write_game_folder(sd_ / "Bar", 5);
    foo_id_ = add_game("foo", internal_ / "Foo", internal_ / "Foo");
    bar_id_ = add_game("bar", sd_ / "Bar", sd_ / "Bar");
    library_.add_favorites({foo_id_, bar_id_});
    sandbox_.write_file(user_config() / "shortcuts.vdf", foo_and_bar_shortcuts(foo_id_, bar_id_));
    sandbox_.write_file(
        user_config() / "localconfig.vdf",
        "\"UserLocalConfigStore\"\n{\n\t\"WebStorage\"\n\t{\n\t\t\"user-collections\"\t\t"
        "\"{\\\"fav\\\":{\\\"id\\\":\\\"fav\\\",\\\"added\\\":[3000000002,3000000001]}}\"\n\t}\n}"
        "\n");
    const Json collection = {
        {"id", "uc-fav"}, {"name", "Favorites"}, {"added", {3000000001u, 3000000002u}}};
    sandbox_.write_file(user_config() / "cloudstorage/cloud-storage-namespace-1.json",
                        Json::array({Json::array({"user-collections.uc-fav",
                                                  {{"key", "user-collections.uc-fav"},
                                                   {"timestamp", 1700000000},
                                                   {"value", collection.dump()},
                                                   {"version", "1700000000"}}})})
                            .dump());
    bar_file_ = read_file(library_.games_dir() / "bar.yml");
    world_.emplace(sandbox_, std::vector<fs::path>{"internal", "sd", "config", "data", "home"});
  }

  fs::path user_config() const {
    return sandbox_.home() / ".local/share/Steam/userdata/4242/config";
  }

  RemovalState state() {
    RunResult rows =
        sandbox_.run_program("sqlite3", {library_.db_path().string(),
                                         "SELECT id FROM games ORDER BY id; SELECT game_id FROM "
                                         "games_categories ORDER BY game_id;"});
    return {.rows = rows.out,
            .foo_folder = fs::exists(internal_ / "Foo"),
            .foo_file = fs::exists(library_.games_dir() / "foo.yml"),
            .shortcuts = read_file(user_config() / "shortcuts.vdf"),
            .localconfig = read_file(user_config() / "localconfig.vdf"),
            .cloud = without_times(
                read_file(user_config() / "cloudstorage/cloud-storage-namespace-1.json"))};
  }

  /// The cloud file without the times a change stamps on its records, which differ run by run.
  static std::string without_times(const std::string& cloud) {
    Json records = Json::parse(cloud, nullptr, false);
    if (!records.is_array()) return cloud;
    for (Json& record : records) {
      if (record.is_array() && record.size() == 2 && record[1].is_object()) {
        record[1].erase("timestamp");
        record[1].erase("version");
      }
    }
    return records.dump();
  }

  /// The other game whole, every file readable and either as before or as after the removal.
  void expect_nothing_lost(const RemovalState& before, const RemovalState& after) {
    EXPECT_EQ(tree_of(sd_ / "Bar"), bar_);
    EXPECT_EQ(read_file(library_.games_dir() / "bar.yml"), bar_file_);
    EXPECT_EQ(database_check(sandbox_, library_.db_path()), "ok");
    const RemovalState now = state();
    EXPECT_NE(now.rows.find(std::to_string(bar_id_) + "\n"), std::string::npos) << now.rows;
    EXPECT_TRUE(steam::read_shortcuts_vdf((user_config() / "shortcuts.vdf").string()).has_value());
    EXPECT_TRUE(now.shortcuts == before.shortcuts || now.shortcuts == after.shortcuts);
    EXPECT_TRUE(now.localconfig == before.localconfig || now.localconfig == after.localconfig);
    EXPECT_TRUE(now.cloud == before.cloud || now.cloud == after.cloud);
  }

  const Argv command_ = {"remove", "--slug", "foo", "--execute"};
  std::int64_t foo_id_ = 0;
  std::int64_t bar_id_ = 0;
  Tree bar_;
  std::string bar_file_;
  std::optional<WorldCopy> world_;
};

TEST_F(RemovalUnderKills, NothingElseIsLostAndARerunFinishesTheRemoval) {
  const std::uint64_t seed = crash_seed();
  std::mt19937_64 random(seed);
  const RemovalState before = state();
  const KilledRun uncut = run_and_kill(sandbox_, command_, {});
  ASSERT_FALSE(uncut.killed);
  ASSERT_EQ(uncut.exit_code, 0) << (uncut.lines.empty() ? "" : uncut.lines.back());
  const RemovalState after = state();
  ASSERT_FALSE(after.foo_folder);
  ASSERT_NE(after.shortcuts, before.shortcuts);
  ASSERT_NE(after.localconfig, before.localconfig);
  ASSERT_NE(after.cloud, before.cloud);

  Tally tally;
  // The removal prints one line, at its end: only delays place its kill points.
  for (const KillPoint& point : kill_points(0, uncut.took, random)) {
    SCOPED_TRACE(describe(point, seed));
    world_->restore();
    const int failures_before = failures_so_far();
    const KilledRun killed =
        run_and_kill(sandbox_, command_, {.after = point.after, .whole_group = true});
    ++tally.tried;
    if (!killed.killed) ++tally.not_reached;
    expect_nothing_lost(before, after);
    const KilledRun rerun = run_and_kill(sandbox_, command_, {});
    const std::string said = rerun.lines.empty() ? "" : rerun.lines.back();
    // A run killed after it had finished everything leaves nothing to find.
    EXPECT_TRUE(rerun.exit_code == 0 ||
                (state() == after &&
                 said.find("No installed Lutris wine game with slug 'foo'") != std::string::npos))
        << said;
    EXPECT_EQ(state(), after);
    EXPECT_EQ(files_below(sandbox_.config_dir() / "tarnwick-helper/removals-started"), 0u);
    if (failures_so_far() != failures_before) ++tally.broken;
  }
  print_tally("remove --execute", tally, seed);
}

}  // namespace
}  // namespace tarnwick::testing

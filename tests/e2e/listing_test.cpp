// `list`, `sizes-refresh` and `storage-usage` over a real Lutris library on two volumes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "core/process.h"
#include "support/json_fields.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class ListingCommands : public ::testing::Test {
 protected:
  // Before each test, registers two local volumes keyed "internal" and "sd". A failed save stops
  // the test here, because every case below relies on those two keys.
  void SetUp() override {
    RunResult saved = save_local_volumes(sandbox_, {{"internal", internal_}, {"sd", sd_}});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  /// A Wine game with a real folder holding one file of `bytes` bytes.
  void add_wine_game(const std::string& name, const fs::path& folder, const std::string& prefix) {
    fs::create_directories(folder);
    // The file's size comes from bytes_for, so games with different names get folders of different
    // sizes. For example, "Foo" writes 3000 bytes and "Foo Launcher" writes 12000.
    std::ofstream(folder / "game.exe") << std::string(bytes_for(name), 'x');
    library_.add_game_with_file(
        {.name = name, .slug = slug_of(name), .runner = "wine", .configpath = slug_of(name) + "-1"},
        (folder / "game.exe").string(), prefix);
  }

  // Gives 1000 bytes per character of the name: "Bar" gives 3 × 1000 = 3000, and "Foo Launcher"
  // gives 12 × 1000 = 12000.
  static std::size_t bytes_for(const std::string& name) { return 1000 * name.size(); }
  static std::string slug_of(std::string name) {
    // Turns spaces into hyphens and letters into lower case, so "Foo Launcher" becomes
    // "foo-launcher". The game's configpath then appends "-1" to this.
    for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(c));
    return name;
  }

  static std::uint64_t du_bytes(const fs::path& folder) {
    // With -b, du reports exact bytes. Its output is the count, a tab, then the path; stoull stops
    // at the tab and so returns only the number.
    auto du = core::run_captured({"du", "-sb", folder.string()});
    return std::stoull(du->out);
  }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
};

TEST_F(ListingCommands, ListWithoutLutrisShowsStoragesOnly) {
  // With the Lutris database removed, list still answers: it reports no groups and both saved
  // volumes.
  fs::remove(library_.db_path());
  Json listed = sandbox_.run_json({"list"});
  EXPECT_EQ(listed["groups"], Json::array());
  EXPECT_EQ(listed["migrationAvailable"], true);
  EXPECT_EQ(listed["migrationUnavailableReason"], nullptr);
  ASSERT_EQ(listed["storages"].size(), 2u);
  EXPECT_EQ(listed["storages"][1]["key"], "sd");
  // Exactly four keys, so the reply carries nothing beyond groups, the two migration fields and
  // storages.
  EXPECT_EQ(listed.size(), 4u);
}

TEST_F(ListingCommands, ListRefreshListAgainAndUsage) {
  // Foo and Foo Launcher sit on different volumes yet are expected to form one group keyed "foo",
  // so that group is "mixed". Native uses the linux runner and is expected in no group.
  add_wine_game("Foo", internal_ / "Foo", "/prefixes/foo");
  add_wine_game("Foo Launcher", sd_ / "FooLauncher", "/other/foo/");
  add_wine_game("Bar", internal_ / "Bar", "/prefixes/bar");
  library_.add_game({.name = "Native", .slug = "native", .runner = "linux"});
  sandbox_.stand_in_script("du", "exec /usr/bin/du \"$@\"\n");  // real du, calls recorded

  Json before = sandbox_.run_json({"list"});
  EXPECT_TRUE(sandbox_.calls("du").empty()) << "list never measures";
  // Groups are matched by "key" rather than by position. Before any refresh, every sizeBytes is
  // null.
  expect_elements(before["groups"],
                  Json::parse(R"([
      {"dirs": [")" + (internal_ / "Bar").string() +
                              R"("], "games": ["Bar"], "key": "bar",
       "location": "internal", "mixed": false, "sizeBytes": null, "title": "Bar"},
      {"dirs": [")" + (internal_ / "Foo").string() +
                              R"(", ")" + (sd_ / "FooLauncher").string() + R"("],
       "games": ["Foo", "Foo Launcher"], "key": "foo", "location": "mixed", "mixed": true,
       "sizeBytes": null, "title": "foo"}])"),
                  "key");

  // sizes-refresh prints one progress line per measured folder and then one summary line, so three
  // folders give four lines.
  RunResult refresh = sandbox_.run({"sizes-refresh"});
  ASSERT_EQ(refresh.exit_code, 0) << refresh.err;
  auto lines = refresh.lines();
  ASSERT_EQ(lines.size(), 4u) << refresh.out;
  // Volume by volume: the internal folders, then the card's.
  const char* names[] = {"Foo", "Bar", "FooLauncher"};
  for (std::size_t index = 0; index < 3; ++index) {
    // "i" counts from 1 and "n" is the number of folders. For example, the card's FooLauncher is
    // "i" 3 of "n" 3.
    EXPECT_EQ(lines[index], Json({{"i", index + 1},
                                  {"n", 3},
                                  {"name", names[index]},
                                  {"phase", "game_sizes"},
                                  {"type", "progress"}}));
  }
  EXPECT_EQ(sandbox_.calls("du").size(), 1u) << "one du per file system, not per volume";
  // elapsedSecs depends on timing, so it is dropped before the exact comparison.
  Json summary = lines[3];
  summary.erase("elapsedSecs");
  EXPECT_EQ(summary,
            Json({{"failed", 0}, {"games", 3}, {"measured", 3}, {"remaining", 0}, {"reused", 0}}));

  Json after = sandbox_.run_json({"list"});
  // The expected sizes come from running du directly on the same folders. The mixed group's size
  // is the sum of its two folders, one on each volume.
  const std::uint64_t bar = du_bytes(internal_ / "Bar");
  const std::uint64_t foo = du_bytes(internal_ / "Foo");
  EXPECT_EQ(after["groups"][0]["sizeBytes"], bar);
  EXPECT_EQ(after["groups"][1]["sizeBytes"], foo + du_bytes(sd_ / "FooLauncher"));

  // Baseline count of recorded du calls. The second refresh and storage-usage must both leave it
  // unchanged.
  const std::size_t du_calls = sandbox_.calls("du").size();
  Json again = sandbox_.run({"sizes-refresh"}).lines().back();
  EXPECT_EQ(again["reused"], 3);
  EXPECT_EQ(again["measured"], 0);
  EXPECT_EQ(sandbox_.calls("du").size(), du_calls) << "fresh folders are not measured again";

  Json usage = sandbox_.run_json({"storage-usage"});
  EXPECT_EQ(usage["gamesPendingSize"], 0);
  // The first storage is internal, so its game usage sums only the Foo and Bar folders;
  // FooLauncher lives on the card.
  EXPECT_EQ(usage["storages"][0]["gameUsedBytes"], foo + bar);
  EXPECT_EQ(sandbox_.calls("du").size(), du_calls) << "cached volumes are not walked";
}

TEST_F(ListingCommands, SizesTooLargeToAddStopAtTheLargestFigureInsteadOfWrapping) {
  add_wine_game("Foo", internal_ / "Foo", "/prefixes/foo");
  add_wine_game("Foo Launcher", sd_ / "FooLauncher", "/other/foo/");
  add_wine_game("Bar", internal_ / "Bar", "/prefixes/bar");
  // The real du, except that Foo holds the largest figure there is.
  sandbox_.stand_in_script(
      "du", "/usr/bin/du \"$@\" | sed -z -E 's|^[0-9]+(\\t.*/Foo)$|18446744073709551615\\1|'\n");
  ASSERT_EQ(sandbox_.run({"sizes-refresh"}).exit_code, 0);
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

  Json listed = sandbox_.run_json({"list"});
  EXPECT_EQ(listed["groups"][0]["sizeBytes"], du_bytes(internal_ / "Bar"));
  // Adding the launcher's size to the maximum would overflow. The group's figure is expected to
  // stay at the maximum instead of wrapping to a small number.
  EXPECT_EQ(listed["groups"][1]["sizeBytes"], kLargest) << "Foo and its launcher";
  Json usage = sandbox_.run_json({"storage-usage"});
  // Foo plus Bar on the internal volume is expected to saturate in the same way.
  EXPECT_EQ(usage["storages"][0]["gameUsedBytes"], kLargest) << "Foo and Bar";
}

TEST_F(ListingCommands, BudgetStopsRefreshAndUsageReportsWhatIsLeft) {
  add_wine_game("One", internal_ / "One", "/p/one");
  add_wine_game("Two", internal_ / "Two", "/p/two");
  add_wine_game("Three", sd_ / "Three", "/p/three");
  // Each du call sleeps 1.1 seconds, which is past the one-second budget, so only the first
  // measurement completes. The budget is given with surrounding spaces, and it is still expected
  // to be read as 1.
  sandbox_.stand_in_script("du", "sleep 1.1\nexec /usr/bin/du \"$@\"\n");
  sandbox_.set_env("TARNWICK_SIZES_BUDGET_SECS", " 1 ");

  Json summary = sandbox_.run({"sizes-refresh"}).lines().back();
  EXPECT_EQ(summary["measured"], 1);
  EXPECT_EQ(summary["remaining"], 2);
  // Each game lands in exactly one of measured, failed, remaining or reused, so the four counts
  // add up to games.
  EXPECT_EQ(summary["measured"].get<int>() + summary["failed"].get<int>() +
                summary["remaining"].get<int>() + summary["reused"].get<int>(),
            summary["games"].get<int>());

  Json usage = sandbox_.run_json({"storage-usage"});
  // Games the stopped refresh left unmeasured show up as pending in storage-usage.
  EXPECT_EQ(usage["gamesPendingSize"], summary["remaining"]);
}

TEST_F(ListingCommands, RefreshWithoutGamesWritesOnlyZeros) {
  // With no games, the output parses whole as one zeroed summary, and no sizes cache file is
  // written.
  Json summary = sandbox_.run_json({"sizes-refresh"});
  EXPECT_EQ(summary, Json({{"elapsedSecs", 0},
                           {"failed", 0},
                           {"games", 0},
                           {"measured", 0},
                           {"remaining", 0},
                           {"reused", 0}}));
  EXPECT_FALSE(fs::exists(sandbox_.config_dir() / "tarnwick-helper/game-sizes.json"));
}

}  // namespace
}  // namespace tarnwick::testing

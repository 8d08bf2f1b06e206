/*
 * Runs `remove_game` end to end inside a sandbox, checking a dry run against the execution that
 * follows it and the reports made when no plan exists. The fixture points HOME and PATH into the
 * sandbox, puts a Lutris library, a menu entry and a Steam shortcuts file there, and builds a
 * context whose only storage root is the sandbox's games folder. The first test records each
 * folder handed to the pre-delete hook, so it can compare what was deleted with what was planned.
 */
#include "removal/remove_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "removal/removal_report.h"
#include "support/fake_proc.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/shortcuts_fixture.h"

namespace tarnwick::removal {
namespace {

namespace fs = std::filesystem;
using core::Json;

/// The Wine game "foo": its prefix, game file, menu entry and a Steam shortcut on disk. Steam
/// does not run.
class RemoveGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME inside the sandbox keeps the protected home folder, and anything resolved from it,
    // within the test's files.
    env_.set("HOME", (sandbox_.root() / "home").string());
    env_.prepend_path(sandbox_.bin_dir());
    sandbox_.stand_in("pgrep", "", 1);
    fs::create_directories(path("games/Foo/drive_c/Game"));
    std::ofstream(path("games/Foo/drive_c/Game/game.exe")) << "MZ";
    // The returned id appears in the launcher's file name and Exec line, the shortcut's launch
    // options and the expected database entries.
    id_ = library_.add_game_with_file(
        {.name = "Foo", .slug = "foo", .runner = "wine", .configpath = "foo"},
        path("games/Foo/drive_c/Game/game.exe"), path("games/Foo"));
    launcher_ = sandbox_.write_file(
        "data/applications/net.lutris.foo-" + std::to_string(id_) + ".desktop",
        "[Desktop Entry]\nExec=lutris lutris:rungameid/" + std::to_string(id_) + "\n");
    testing::ShortcutsFile shortcuts;
    // The shortcut's launch options are built from the game's id.
    shortcuts.add(3000000002u, "Foo", testing::lutris_launch_options(id_));
    shortcuts_ = sandbox_.write_file("steam/userdata/4242/config/shortcuts.vdf", shortcuts.bytes());
    // With no mount paths and one root, games/Foo is strictly inside "internal" and no mount check
    // applies.
    context_ = {.safety = storage::FolderSafety({{"internal", path("games")}}, {}),
                .lutris = {.db_path = library_.db_path().string(),
                           .games_dir = library_.games_dir().string(),
                           .path_cache = path("cache/lutris/game-paths.json"),
                           .data_dir = path("data")},
                .steam_root = path("steam"),
                .cef = {.proc_dir = proc_.path().string()},
                .started_dir = path("config/removals-started")};
  }

  std::string path(const std::string& relative) const {
    return (sandbox_.root() / relative).string();
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
  testing::LutrisLibrary library_{sandbox_};
  testing::FakeProc proc_;  ///< no Steam web helper
  std::int64_t id_ = 0;
  fs::path launcher_;
  fs::path shortcuts_;
  RemovalContext context_;
  storage::VolumeHealth health_;
};

// The report of a dry run and the execution after it are made from one plan each; the execution
// carries out the very plan a dry run shows, folder by folder, and reports that plan.
TEST_F(RemoveGameTest, TheExecutionCarriesOutThePlanTheDryRunShows) {
  // The dry run comes first, so the execution below starts from the same untouched files.
  const auto dry = remove_game("foo", RemovalMode::dry_run, context_, health_);
  ASSERT_TRUE(dry) << dry.error();
  EXPECT_EQ(dry->outcome, std::nullopt);
  const std::string yaml = (library_.games_dir() / "foo.yml").string();
  // The plan lists the prefix, the game file, the database row, the launcher and the shortcut, in
  // that order.
  EXPECT_EQ(dry->plan.would_delete,
            (std::vector<DeleteItem>{{path("games/Foo"), DeleteKind::prefix},
                                     {yaml, DeleteKind::yaml},
                                     {"lutris:pga.db games id=" + std::to_string(id_) + " slug=foo",
                                      DeleteKind::lutris_db},
                                     {launcher_.string(), DeleteKind::launcher},
                                     {shortcuts_.string(), DeleteKind::steam_shortcut}}));
  // With no Steam process and no web helper, Steam's part is done on disk.
  EXPECT_EQ(dry->plan.steam.cleanup_via, steam::CleanupRoute::disk);
  EXPECT_TRUE(fs::exists(path("games/Foo"))) << "a dry run deletes nothing";

  std::vector<DeleteItem> folders_deleted;
  // The hook returns success, so each folder it sees is then deleted; it should see only the
  // prefix.
  context_.before_folder_delete = [&](const DeleteItem& folder) -> core::Result<void> {
    folders_deleted.push_back(folder);
    return {};
  };
  const auto done = remove_game("foo", RemovalMode::execute, context_, health_);
  ASSERT_TRUE(done) << done.error();
  // The execution plans again from scratch, so an equal plan shows that the dry run predicted it
  // exactly.
  EXPECT_EQ(done->plan, dry->plan);
  EXPECT_EQ(folders_deleted, (std::vector<DeleteItem>{{path("games/Foo"), DeleteKind::prefix}}));
  ASSERT_TRUE(done->outcome);
  EXPECT_EQ(done->outcome->failure, std::nullopt);
  // The deleted list puts the database row before the game file and names the row differently from
  // the plan's entry.
  EXPECT_EQ(done->outcome->deleted,
            (std::vector<DeleteItem>{{path("games/Foo"), DeleteKind::prefix},
                                     {"lutris db id=" + std::to_string(id_), DeleteKind::lutris_db},
                                     {yaml, DeleteKind::yaml},
                                     {launcher_.string(), DeleteKind::launcher},
                                     {shortcuts_.string(), DeleteKind::steam_shortcut}}));
  EXPECT_FALSE(fs::exists(path("games/Foo")));
  EXPECT_FALSE(fs::exists(launcher_));

  const Json dry_report = to_json(*dry);
  const Json done_report = to_json(*done);
  // The report's "wouldDelete" comes from the plan, so it is the same in both reports.
  EXPECT_EQ(done_report["wouldDelete"], dry_report["wouldDelete"]);
  EXPECT_EQ(dry_report["notes"], Json::array({"Dry-run only: pass --execute to delete"}));
  // A successful execution reports its success note and no dry-run note.
  EXPECT_EQ(done_report["notes"], Json::array({"Removed Lutris wine game from device"}));
  EXPECT_EQ(exit_status(*dry), core::ExitStatus::success);
  EXPECT_EQ(exit_status(*done), core::ExitStatus::success);
}

// Without a plan the report names the slug, except when Lutris's games could not be read.
TEST_F(RemoveGameTest, AReportWithoutAPlanNamesTheSlugOnlyWhenTheGamesWereRead) {
  // "bar" is not in the library, so the games are read but no Wine game matches the slug.
  const auto unknown = remove_game("bar", RemovalMode::execute, context_, health_);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(no_plan_json("bar", unknown.error()),
            (Json{{"error", "No installed Lutris wine game with slug 'bar'"},
                  {"ok", false},
                  {"slug", "bar"}}));

  // A missing database makes the inventory fail, which `remove_game` turns into unread_games.
  context_.lutris.db_path = path("nowhere/pga.db");
  const auto unread = remove_game("foo", RemovalMode::execute, context_, health_);
  ASSERT_FALSE(unread);
  EXPECT_EQ(no_plan_json("foo", unread.error()),
            (Json{{"error", "Lutris DB not found: " + path("nowhere/pga.db")}, {"ok", false}}));
  // A removal that got no plan leaves the game's folder in place.
  EXPECT_TRUE(fs::exists(path("games/Foo")));
}

}  // namespace
}  // namespace tarnwick::removal

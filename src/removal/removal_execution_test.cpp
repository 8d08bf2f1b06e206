#include "removal/removal_execution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/process.h"
#include "lutris/sqlite_database.h"
#include "removal/removal_plan.h"
#include "removal/started_removal.h"
#include "support/devtools_stand_in.h"
#include "support/fake_proc.h"
#include "support/loop_mount.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/shortcuts_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::removal {
namespace {

namespace fs = std::filesystem;

class RemovalExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", (sandbox_.root() / "home").string());
    fs::create_directories(path("games/Foo/drive_c"));
    fs::create_directories(path("games/Foo Install"));
    std::ofstream(path("games/Foo/drive_c/game.exe")) << "MZ";
    fs::create_directories(path("precious"));
    std::ofstream(path("precious/Foo")) << "keep";
    id_ = library_.add_game({.name = "Foo", .slug = "foo", .runner = "wine"});
    context_ = {.safety = storage::FolderSafety({{"internal", path("games")}}, {}),
                .lutris = {.db_path = library_.db_path().string(),
                           .games_dir = library_.games_dir().string(),
                           .path_cache = path("cache/lutris/game-paths.json"),
                           .data_dir = path("data")},
                .steam_root = path("steam")};
    plan_ = {.game = {.id = id_,
                      .slug = "foo",
                      .prefix = path("games/Foo"),
                      .install_dir = path("games/Foo Install")},
             .would_delete = {{path("games/Foo"), DeleteKind::prefix},
                              {path("games/Foo Install"), DeleteKind::install}}};
  }

  std::string path(const std::string& relative) const {
    return (sandbox_.root() / relative).string();
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
  testing::LutrisLibrary library_{sandbox_};
  std::int64_t id_ = 0;
  RemovalContext context_;
  RemovalPlan plan_;
};

TEST_F(RemovalExecutionTest, DeletesTheFoldersThenTheRows) {
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.deleted, (std::vector<DeleteItem>{
                                 {path("games/Foo"), DeleteKind::prefix},
                                 {path("games/Foo Install"), DeleteKind::install},
                                 {"lutris db id=" + std::to_string(id_), DeleteKind::lutris_db}}));
  EXPECT_FALSE(fs::exists(path("games/Foo")));
  EXPECT_TRUE(fs::exists(path("games")));
}

TEST_F(RemovalExecutionTest, ALinkSwappedInAfterTheChecksLeadsNowhere) {
  // Between the checks and the deletion the game folder's parent becomes a link to a folder
  // outside every root, as another process could make it.
  fs::create_directories(path("games/sub/Foo"));
  plan_.would_delete = {{path("games/sub/Foo"), DeleteKind::prefix}};
  context_.before_folder_delete = [&](const DeleteItem&) -> core::Result<void> {
    fs::remove_all(path("games/sub"));
    fs::create_directory_symlink(path("precious"), path("games/sub"));
    return {};
  };
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure,
            core::Error("Failed to delete " + path("games/sub/Foo") + ": Not a directory"));
  EXPECT_TRUE(outcome.deleted.empty());
  EXPECT_TRUE(fs::exists(path("precious/Foo")));
}

TEST_F(RemovalExecutionTest, UnsafeFoldersAreRefusedAgainAtExecution) {
  for (const std::string& folder :
       {path("games"), path("home"), path("precious"), std::string("/")}) {
    plan_.would_delete = {{folder, DeleteKind::install}};
    RemovalOutcome outcome = execute_removal(plan_, context_);
    EXPECT_EQ(outcome.failure, core::Error("Refusing unsafe path at execute time: " + folder))
        << folder;
  }
  EXPECT_TRUE(fs::exists(path("games/Foo/drive_c/game.exe")));
}

// A root saved as "<dir>/lnk/.." is <dir> to a reader of the text and the link target's parent
// to the kernel: the folder judged must be the folder deleted, so neither is.
TEST_F(RemovalExecutionTest, ARootSpelledThroughALinkAndDotDotIsJudgedAsTheKernelSeesIt) {
  fs::create_directories(path("elsewhere/deep"));
  fs::create_directories(path("elsewhere/Foo"));
  std::ofstream(path("elsewhere/Foo/save")) << "keep";
  fs::create_directory_symlink(path("elsewhere/deep"), path("games/lnk"));
  context_.safety = storage::FolderSafety({{"internal", path("games/lnk/..")}}, {});
  for (const std::string& folder : {path("games/Foo"), path("elsewhere/Foo")}) {
    plan_.would_delete = {{folder, DeleteKind::prefix}};
    RemovalOutcome outcome = execute_removal(plan_, context_);
    EXPECT_EQ(outcome.failure, core::Error("Refusing unsafe path at execute time: " + folder));
  }
  EXPECT_TRUE(fs::exists(path("games/Foo/drive_c/game.exe")));
  EXPECT_EQ(testing::read_file(path("elsewhere/Foo/save")), "keep");
}

// A prefix kept on another disk behind a link goes as the link; what it points to stays.
TEST_F(RemovalExecutionTest, APrefixThatIsALinkIsRemovedAsTheLink) {
  fs::create_directories(path("other-disk/Foo"));
  std::ofstream(path("other-disk/Foo/system.reg")) << "keep";
  fs::create_directory_symlink(path("other-disk/Foo"), path("games/Linked"));
  plan_.would_delete = {{path("games/Linked"), DeleteKind::prefix}};
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("games/Linked"))));
  EXPECT_EQ(testing::read_file(path("other-disk/Foo/system.reg")), "keep");
}

// With a disk or a bind mount exactly at the game folder, the mounted tree is not the game's.
TEST_F(RemovalExecutionTest, AFolderThatIsAMountPointIsRefused) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();  // root, to bind mount
  ASSERT_TRUE(core::run_captured({"mount", "--bind", path("precious"), path("games/Foo")})
                  .value()
                  .succeeded());
  plan_.would_delete = {{path("games/Foo"), DeleteKind::prefix}};
  RemovalOutcome outcome = execute_removal(plan_, context_);
  const std::vector<RemovalCandidate> inventory = {
      {.id = id_, .slug = "foo", .runner = "wine", .prefix = path("games/Foo")}};
  auto game = find_game_to_remove("foo", inventory, std::nullopt);
  const auto plan =
      game ? std::optional(plan_removal(*game, inventory, context_.safety)) : std::nullopt;
  (void)core::run_captured({"umount", path("games/Foo")});
  EXPECT_EQ(outcome.failure,
            core::Error("Refusing unsafe path at execute time: " + path("games/Foo")));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->blocked.size(), 1u);
  EXPECT_EQ(plan->blocked[0].reason, core::Error("is a mount point"));
  EXPECT_EQ(testing::read_file(path("precious/Foo")), "keep");
}

// The install folder lies on a card whose root is not there now: the prefix on the internal
// disk is gone by then, and the report says so.
TEST_F(RemovalExecutionTest, ALaterFailureKeepsWhatWasDeleted) {
  context_.safety =
      storage::FolderSafety({{"internal", path("games")}, {"card", path("card/Games")}}, {});
  plan_.would_delete.back().path = path("card/Games/Foo Install");
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, core::Error("Cannot delete " + path("card/Games/Foo Install") +
                                         ": path not found (is the card mount live?)"));
  EXPECT_EQ(outcome.deleted, (std::vector<DeleteItem>{{path("games/Foo"), DeleteKind::prefix}}));

  plan_.would_delete = {};
  library_.execute("DROP TABLE games_categories");
  outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, core::Error("no such table: games_categories"));
}

/// A folder of the game as the player left it before the removal.
struct GoneFolderCase {
  const char* name;
  std::function<void(const std::string& root)> arrange;
  std::vector<std::string> notes;   ///< below the sandbox root
  std::vector<DeleteItem> deleted;  ///< the folders deleted, below the sandbox root
};

class FolderAlreadyGone : public RemovalExecutionTest,
                          public ::testing::WithParamInterface<GoneFolderCase> {};

// A folder deleted by hand, below a root that is there, is passed with a note, and the rest of
// the game goes: otherwise the game could never leave Lutris and Steam.
TEST_P(FolderAlreadyGone, IsPassedWithANoteAndTheRestGoes) {
  GetParam().arrange(sandbox_.root().string());
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, std::nullopt);
  std::vector<std::string> notes;
  for (const std::string& note : GetParam().notes) notes.push_back("Already gone: " + path(note));
  EXPECT_EQ(outcome.notes, notes);
  std::vector<DeleteItem> deleted;
  for (const DeleteItem& folder : GetParam().deleted) {
    deleted.push_back({path(folder.path), folder.kind});
  }
  deleted.push_back({"lutris db id=" + std::to_string(id_), DeleteKind::lutris_db});
  EXPECT_EQ(outcome.deleted, deleted);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("games/Foo"))));
  EXPECT_FALSE(fs::exists(path("games/Foo Install")));
}

INSTANTIATE_TEST_SUITE_P(
    RemovalExecutionTest, FolderAlreadyGone,
    ::testing::Values(
        GoneFolderCase{"PrefixDeletedByHand",
                       [](const std::string& root) { fs::remove_all(root + "/games/Foo"); },
                       {"games/Foo"},
                       {{"games/Foo Install", DeleteKind::install}}},
        GoneFolderCase{"InstallFolderDeletedByHand",
                       [](const std::string& root) { fs::remove_all(root + "/games/Foo Install"); },
                       {"games/Foo Install"},
                       {{"games/Foo", DeleteKind::prefix}}},
        GoneFolderCase{
            "PrefixALinkWhoseTargetIsGone",
            [](const std::string& root) {
              fs::remove_all(root + "/games/Foo");
              fs::create_directory_symlink(root + "/other-disk/Foo", root + "/games/Foo");
            },
            {},
            {{"games/Foo", DeleteKind::prefix}, {"games/Foo Install", DeleteKind::install}}}),
    [](const ::testing::TestParamInfo<GoneFolderCase>& each) { return each.param.name; });

// Whatever stops the removal, the report still has to say what is gone.
TEST_F(RemovalExecutionTest, AStepThatFailsKeepsWhatWasDeleted) {
  context_.before_folder_delete = [](const DeleteItem& folder) -> core::Result<void> {
    if (folder.kind == DeleteKind::install) return core::fail("out of file handles");
    return {};
  };
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, core::Error("out of file handles"));
  EXPECT_EQ(outcome.deleted, (std::vector<DeleteItem>{{path("games/Foo"), DeleteKind::prefix}}));
  EXPECT_TRUE(fs::exists(path("games/Foo Install")));
}

/// The record a run of the removal of `plan` writes before it deletes anything.
StartedRemoval started_of(const RemovalPlan& plan, const std::string& record,
                          std::vector<std::string> reached) {
  return {.game = {.id = plan.game.id,
                   .slug = plan.game.slug,
                   .name = plan.game.name,
                   .configpath = plan.game.configpath,
                   .prefix = plan.game.prefix,
                   .install_dir = plan.game.install_dir},
          .shortcut_appid = plan.steam.shortcut_appid,
          .reached = std::move(reached),
          .record = record};
}

// A removal killed after it deleted the prefix (its record says it had begun) is finished by
// the same removal run again and listed as deleted; a folder no run had begun to delete was gone
// by other hands and only gets a note.
TEST_F(RemovalExecutionTest, ARemovalCutShortIsFinishedByRunningItAgain) {
  context_.started_dir = path("config/removals-started");
  const std::string record = path("config/removals-started/1.json");
  auto found = [&]() -> std::optional<StartedRemoval> {
    auto removals =
        find_started_removals(context_.started_dir, "foo", path("lutris"), context_.safety, true)
            .removals;
    if (removals.empty()) return std::nullopt;
    return removals.front();
  };
  for (const bool begun_by_an_earlier_run : {false, true}) {
    SCOPED_TRACE(begun_by_an_earlier_run);
    const std::vector<std::string> reached = begun_by_an_earlier_run
                                                 ? std::vector<std::string>{path("games/Foo")}
                                                 : std::vector<std::string>{};
    ASSERT_TRUE(record_started_removal(started_of(plan_, record, reached)));
    fs::remove_all(path("games/Foo"));
    plan_.started = found();
    ASSERT_TRUE(plan_.started.has_value());

    RemovalOutcome outcome = execute_removal(plan_, context_);
    if (!begun_by_an_earlier_run) {
      // Gone by other hands: passed with a note, not reported as deleted by the removal.
      EXPECT_EQ(outcome.failure, std::nullopt);
      EXPECT_EQ(outcome.notes, std::vector<std::string>{"Already gone: " + path("games/Foo")});
      EXPECT_EQ(outcome.deleted.front(),
                (DeleteItem{path("games/Foo Install"), DeleteKind::install}));
      EXPECT_FALSE(found().has_value());
      // The next round removes the game again.
      fs::create_directories(path("games/Foo Install"));
      id_ = library_.add_game({.name = "Foo", .slug = "foo", .runner = "wine"});
      plan_.game.id = id_;
      continue;
    }
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(
        outcome.deleted,
        (std::vector<DeleteItem>{{path("games/Foo"), DeleteKind::prefix},
                                 {path("games/Foo Install"), DeleteKind::install},
                                 {"lutris db id=" + std::to_string(id_), DeleteKind::lutris_db}}));
    EXPECT_FALSE(fs::exists(path("games/Foo Install")));
    EXPECT_FALSE(found().has_value());
  }
}

// Lutris gives a freed id to the next game it installs: a record of the old game's removal
// must not take the new game's rows.
TEST_F(RemovalExecutionTest, ARowWithTheIdOfAnotherGameIsLeftAlone) {
  library_.execute(
      "UPDATE games SET slug = 'newer', configpath = 'newer-1' WHERE id = " + std::to_string(id_) +
      "; INSERT INTO categories (id, name) VALUES (1, 'favorite');"
      "INSERT INTO games_categories (game_id, category_id) VALUES (" +
      std::to_string(id_) + ", 1);");
  plan_.would_delete = {};
  plan_.game.configpath = "foo-1";
  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_TRUE(outcome.deleted.empty());
  EXPECT_EQ(outcome.notes,
            std::vector<std::string>{"Lutris id " + std::to_string(id_) +
                                     " belongs to another game now; its rows were left alone"});
  auto rows = lutris::SqliteDatabase::open_read_only(library_.db_path().string());
  ASSERT_TRUE(rows);
  auto count = rows->prepare(
      "SELECT (SELECT count(*) FROM games) + (SELECT count(*) FROM games_categories)");
  ASSERT_TRUE(count);
  ASSERT_EQ(count->step(), lutris::SqliteStatement::Step::row);
  EXPECT_EQ(count->integer(0), 2);
}

TEST_F(RemovalExecutionTest, LiveShortcutFailureKeepsTheCollectionNotes) {
  // One scripted answer serves both scripts: the collections went, the shortcut stayed.
  testing::DevToolsStandIn steam(
      {.list_body = R"([{"title": "SharedJSContext", "webSocketDebuggerUrl": "{ws}"}])",
       .frames = {{R"({"id":1,"result":{"result":{"type":"object","value":)"
                   R"({"ok":false,"error":"shortcut still present after RemoveShortcut",)"
                   R"("removedFrom":[{"id":"c1","name":"Favorites"},{"id":"c2"}]}}}})"}}});
  testing::FakeProc proc;
  proc.add_process(77,
                   {"steamwebhelper", "--remote-debugging-port=" + std::to_string(steam.port())});
  context_.cef = {.proc_dir = proc.path().string()};
  plan_.steam.shortcut_appid = 3000000002u;
  plan_.steam.cleanup_via = steam::CleanupRoute::steam_ui;

  RemovalOutcome outcome = execute_removal(plan_, context_);
  EXPECT_EQ(outcome.failure,
            core::Error("live Steam shortcut remove failed: shortcut still present after "
                        "RemoveShortcut"));
  EXPECT_EQ(outcome.notes, std::vector<std::string>{"live collections: Favorites, c2"});
  ASSERT_EQ(outcome.deleted.size(), 3u) << "folders and rows went before Steam's entries";
  EXPECT_EQ(outcome.deleted.back().kind, DeleteKind::lutris_db);
}

// Steam runs and serves account 4242; account 5555 holds the game's shortcut too. The running
// client removes its own account's shortcut, and the other account's file is cleaned on disk.
TEST_F(RemovalExecutionTest, LiveRouteLeavesTheServedAccountToSteamAndCleansTheOthersOnDisk) {
  testing::DevToolsStandIn steam(
      {.list_body = R"([{"title": "SharedJSContext", "webSocketDebuggerUrl": "{ws}"}])",
       .frames = {{R"({"id":1,"result":{"result":{"type":"object","value":{"ok":true}}}})"}}});
  testing::FakeProc proc;
  proc.add_process(77,
                   {"steamwebhelper", "--remote-debugging-port=" + std::to_string(steam.port())});
  context_.cef = {.proc_dir = proc.path().string()};
  testing::ShortcutsFile shortcuts;
  shortcuts.add(3000000002u, "Foo", testing::lutris_launch_options(id_));
  const std::string served = path("steam/userdata/4242/config/shortcuts.vdf");
  const std::string other = path("steam/userdata/5555/config/shortcuts.vdf");
  for (const std::string& file : {served, other}) sandbox_.write_file(file, shortcuts.bytes());
  plan_.steam.shortcut_appid = 3000000002u;
  plan_.steam.cleanup_via = steam::CleanupRoute::steam_ui;
  plan_.steam.shortcuts = {{served, "0", 3000000002u}, {other, "0", 3000000002u}};
  plan_.steam.signed_in_user = "4242";

  RemovalOutcome outcome = execute_removal(plan_, context_);
  ASSERT_EQ(outcome.failure, std::nullopt);
  ASSERT_GE(outcome.deleted.size(), 2u);
  EXPECT_EQ(outcome.deleted[outcome.deleted.size() - 2],
            (DeleteItem{"SteamClient.Apps.RemoveShortcut", DeleteKind::steam_shortcut}));
  EXPECT_EQ(outcome.deleted.back(), (DeleteItem{other, DeleteKind::steam_shortcut}));
  EXPECT_EQ(testing::read_file(served), shortcuts.bytes()) << "Steam's own, in its memory";
  EXPECT_EQ(testing::read_file(other), testing::ShortcutsFile().bytes());
}

// Steam runs for account 9999, which has no shortcut of the game: nothing is asked of the
// running client (which does not know the app), and the account holding one is cleaned on disk.
TEST_F(RemovalExecutionTest, LiveRouteCleansOnDiskWhenTheServedAccountHasNoShortcut) {
  testing::ShortcutsFile shortcuts;
  shortcuts.add(3000000002u, "Foo", testing::lutris_launch_options(id_));
  const std::string other = path("steam/userdata/5555/config/shortcuts.vdf");
  sandbox_.write_file(other, shortcuts.bytes());
  plan_.steam.shortcut_appid = 3000000002u;
  plan_.steam.cleanup_via = steam::CleanupRoute::steam_ui;
  plan_.steam.shortcuts = {{other, "0", 3000000002u}};
  plan_.steam.signed_in_user = "9999";

  RemovalOutcome outcome = execute_removal(plan_, context_);
  ASSERT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.deleted.back(), (DeleteItem{other, DeleteKind::steam_shortcut}));
  EXPECT_EQ(testing::read_file(other), testing::ShortcutsFile().bytes());
}

}  // namespace
}  // namespace tarnwick::removal

// `remove`: the dry run, the execution on the disk route and on a live one that goes wrong, and
// every refusal, over a real pga.db, real game folders on two volumes and a user's Steam files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "support/devtools_stand_in.h"
#include "support/loop_mount.h"
#include "support/lutris_library.h"
#include "support/lutris_yaml.h"
#include "support/sandbox.h"
#include "support/shortcuts_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Builds one entry of a report's wouldDelete or deleted array, with its keys in the order JSON
// comparison expects.
Json item(const std::string& path, const std::string& kind) {
  return {{"kind", kind}, {"path", path}};
}

// Foo lives on internal and Bar on sd. Both are favourites in Lutris and have Steam shortcuts, and
// account 4242's localconfig has a "fav" collection that lists three appids.
class RemoveCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // unshare needs root, so without it each test in this suite is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a process view of its own";
    // Runs see only their own processes: no Steam and no debugging port of this machine, or
    // of a test running alongside.
    sandbox_.set_launcher({"unshare", "--pid", "--fork", "--mount-proc"});
    fs::create_directories(internal_);
    fs::create_directories(sd_);
    // SetUp saves its own two local volumes; a test that needs a different set saves again.
    save_volumes(Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}},
                              {{"id", "sd"}, {"kind", "local"}, {"root", sd_.string()}}}));
    foo_id_ = add_game("foo", internal_ / "Foo");
    bar_id_ = add_game("bar", sd_ / "Bar");
    // Favourites give the games rows in games_categories, which a removal must also delete.
    library_.add_favorites({foo_id_, bar_id_});
    shortcuts_ = sandbox_.write_file(user_config() / "shortcuts.vdf",
                                     foo_and_bar_shortcuts(foo_id_, bar_id_));
    // The collection's "added" list holds three entries; after foo is removed, the expected file
    // in DryRunThenExecuteOnDisk keeps only 3000000001.
    localconfig_ = sandbox_.write_file(
        user_config() / "localconfig.vdf",
        "\"UserLocalConfigStore\"\n{\n\t\"WebStorage\"\n\t{\n\t\t\"user-collections\"\t\t"
        "\"{\\\"fav\\\":{\\\"id\\\":\\\"fav\\\",\\\"added\\\":[3000000002,-1294967294,3000000001]}}"
        "\"\n\t}\n}\n");
  }

  void save_volumes(const Json& volumes) {
    RunResult saved = sandbox_.run({"volumes", "save"}, volumes.dump());
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  // Returns the Lutris id of the new game, with its exe at drive_c/Game/game.exe inside the prefix
  // folder.
  std::int64_t add_game(const std::string& slug, const fs::path& folder) {
    fs::create_directories(folder / "drive_c/Game");
    std::ofstream(folder / "drive_c/Game/game.exe") << "MZ" << slug;
    return library_.add_game_with_file(
        {.name = slug, .slug = slug, .runner = "wine", .configpath = slug},
        (folder / "drive_c/Game/game.exe").string(), folder.string());
  }

  fs::path user_config() const {
    return sandbox_.home() / ".local/share/Steam/userdata/4242/config";
  }

  // Runs the sqlite3 command-line tool on Lutris's database, one output line per row. Empty output
  // gives no rows rather than a single empty string.
  std::vector<std::string> rows(const std::string& sql) {
    RunResult result = sandbox_.run_program("sqlite3", {library_.db_path().string(), sql});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out.empty() ? std::vector<std::string>{} : split_lines(result.out);
  }

  // Keeps only text that ends in '\n', so "a\nb" gives {"a"}. sqlite3 ends every row with a
  // newline, so no row is lost.
  static std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  /// `remove --slug foo --execute` beside a process of `user` that calls itself Steam's web
  /// helper with `port`, started in the run's process view; the run waits until it is there.
  RunResult remove_beside_web_helper(std::uint16_t port, const std::string& user,
                                     const std::string& group) {
    const std::string helper = "steamwebhelper --remote-debugging-port=" + std::to_string(port);
    // The script starts `sleep` as the given user and group with argv[0] set to the helper text,
    // so its command line names the port. It then waits until pgrep finds that user's process
    // named sleep (exec -a changes only the command line) and only then execs the program.
    sandbox_.stand_in_script("tarnwick-beside-web-helper",
                             "setpriv --reuid=" + user + " --regid=" + group +
                                 " --clear-groups bash -c 'exec -a \"" + helper +
                                 "\" sleep 60' &\n" + "until pgrep -U " + user +
                                 " -x sleep >/dev/null; do sleep 0.05; done\n" + "exec \"$@\"\n");
    return sandbox_.run_program((sandbox_.bin_dir() / "tarnwick-beside-web-helper").string(),
                                {TARNWICK_PROGRAM, "remove", "--slug", "foo", "--execute"});
  }

  /// Everything the removal could touch, to compare before and after a refusal.
  std::map<std::string, std::string> snapshot() {
    // Maps each path to its contents, or to "/" for anything that is not a regular file. All game
    // ids, slugs and category game ids are appended under the key "rows", so any added, removed or
    // changed file or row makes two snapshots differ.
    std::map<std::string, std::string> files;
    for (const fs::path& root : {internal_, sd_, library_.games_dir(), user_config()}) {
      // A root may be gone on purpose, as sd_ is after the card-out test renames it, and is then
      // skipped instead of throwing.
      if (!fs::exists(root)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "/";
      }
    }
    for (const std::string& row :
         rows("SELECT id, slug FROM games; SELECT game_id FROM games_categories;")) {
      files["rows"] += row + "\n";
    }
    return files;
  }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
  // Both ids stay 0 until SetUp registers the two games.
  std::int64_t foo_id_ = 0;
  std::int64_t bar_id_ = 0;
  fs::path shortcuts_;
  fs::path localconfig_;
};

TEST_F(RemoveCommand, DryRunThenExecuteOnDisk) {
  const std::string foo = (internal_ / "Foo").string();
  const std::string yaml = (library_.games_dir() / "foo.yml").string();
  const auto before = snapshot();

  RunResult dry = sandbox_.run({"remove", "--slug", "foo"});
  ASSERT_EQ(dry.exit_code, 0) << dry.out << dry.err;
  EXPECT_EQ(dry.err, "");
  // The report is the first JSON line of standard output.
  Json report = dry.lines().at(0);
  EXPECT_EQ(report["ok"], true);
  // This is foo's shortcut; the file left at the end holds 3000000001 for Bar and 3000000003 for
  // Other.
  EXPECT_EQ(report["shortcutAppid"], 3000000002u);
  // No Steam process is visible in the isolated process view, so the shortcut is to be removed by
  // editing the file on disk.
  EXPECT_EQ(report["steamRunning"], false);
  EXPECT_EQ(report["steamCefAvailable"], false);
  EXPECT_EQ(report["steamCleanupVia"], "disk");
  // The plan lists the prefix, game file, database row and shortcut in that order, while the
  // executed report below puts the database row before the game file.
  EXPECT_EQ(report["wouldDelete"],
            Json::array({item(foo, "prefix"), item(yaml, "yaml"),
                         item("lutris:pga.db games id=" + std::to_string(foo_id_) + " slug=foo",
                              "lutris-db"),
                         item(shortcuts_.string(), "steam-shortcut")}));
  EXPECT_EQ(report["notes"], Json::array({"Dry-run only: pass --execute to delete"}));
  EXPECT_EQ(snapshot(), before) << "a dry run changes nothing";

  // Bar's game file is read now so that a byte-for-byte comparison can show the removal left it
  // alone.
  const std::string bar_yaml = read_file(library_.games_dir() / "bar.yml");
  RunResult done = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  report = done.lines().at(0);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_EQ(report["deleted"],
            Json::array({item(foo, "prefix"),
                         item("lutris db id=" + std::to_string(foo_id_), "lutris-db"),
                         item(yaml, "yaml"), item(shortcuts_.string(), "steam-shortcut")}));
  EXPECT_EQ(report["notes"],
            Json::array({"localconfig collection fav", "Removed Lutris wine game from device"}));

  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
  EXPECT_FALSE(fs::exists(yaml));
  EXPECT_TRUE(fs::exists(sd_ / "Bar/drive_c/Game/game.exe"));
  EXPECT_EQ(read_file(library_.games_dir() / "bar.yml"), bar_yaml);
  // Both Foo's games row and its category row are gone; Bar's are untouched.
  EXPECT_EQ(rows("SELECT slug FROM games"), std::vector<std::string>{"bar"});
  EXPECT_EQ(rows("SELECT game_id FROM games_categories"),
            std::vector<std::string>{std::to_string(bar_id_)});

  ShortcutsFile kept;
  kept.add(3000000001u, "Bar", "lutris:rungameid/" + std::to_string(bar_id_));
  kept.add(3000000003u, "Other", "lutris:rungameid/999");
  EXPECT_EQ(read_file(shortcuts_), kept.bytes()) << "the others renumbered, byte for byte";
  // Only 3000000001 stays in "added". The rewritten collection also has its keys in alphabetical
  // order, "added" before "id".
  EXPECT_EQ(read_file(localconfig_),
            "\"UserLocalConfigStore\"\n{\n\t\"WebStorage\"\n\t{\n\t\t\"user-collections\"\t\t"
            "\"{\\\"fav\\\":{\\\"added\\\":[3000000001],\\\"id\\\":\\\"fav\\\"}}\"\n\t}\n}\n");

  // Once the game is removed, a new dry run finds nothing by that slug and fails with exit code 1.
  RunResult again = sandbox_.run({"remove", "--slug", "foo"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.lines().at(0), (Json{{"error", "No installed Lutris wine game with slug 'foo'"},
                                       {"ok", false},
                                       {"slug", "foo"}}));
}

// Lutris's writer escapes the prefix (not ASCII) and folds the long exe path; the removal plans
// and deletes the folders Lutris reads from that file.
TEST_F(RemoveCommand, FoldersOfAGameFileAsLutrisWritesIt) {
  // The non-ASCII prefix name and the long exe path are what make Lutris's writer escape and fold
  // the values in the game file.
  const fs::path prefix = internal_ / "Pok\u00e9mon Caf\u00e9";
  const fs::path install = internal_ / "The Witcher 3 Wild Hunt Game Of The Year Edition";
  const fs::path exe =
      install / "drive_c/Program Files (x86)/CD Projekt Red/The Witcher 3/bin/x64/witcher3.exe";
  fs::create_directories(prefix / "drive_c");
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "MZ";
  // This game has no exe of its own in the database; its folders come only from the game file
  // written below.
  const std::int64_t id =
      library_.add_game({.name = "Odd", .slug = "odd", .runner = "wine", .configpath = "odd"});
  const fs::path file = library_.games_dir() / "odd.yml";
  write_lutris_yaml(lutris_game_config(exe.string(), prefix.string()), file);

  RunResult done = sandbox_.run({"remove", "--slug", "odd", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  // Separate prefix and install folders are deleted as two items, the prefix first.
  EXPECT_EQ(done.lines().at(0)["deleted"],
            Json::array({item(prefix.string(), "prefix"), item(install.string(), "install"),
                         item("lutris db id=" + std::to_string(id), "lutris-db"),
                         item(file.string(), "yaml")}));
  EXPECT_FALSE(fs::exists(prefix));
  EXPECT_FALSE(fs::exists(install));
  EXPECT_TRUE(fs::exists(internal_ / "Foo/drive_c/Game/game.exe"));
}

TEST_F(RemoveCommand, RefusalsChangeNothing) {
  // A second game with the same prefix folder; removing foo would destroy twin's files too.
  add_game("twin", internal_ / "Foo");  // shares foo's prefix
  const auto before = snapshot();
  RunResult shared = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  // A refusal exits with 2, lists the other games as keepers and leaves notes empty.
  EXPECT_EQ(shared.exit_code, 2);
  Json report = shared.lines().at(0);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["keepers"], Json::array({"twin"}));
  EXPECT_EQ(
      report["error"],
      "Refusing to remove: wine prefix or install folder is shared with other Lutris games. " +
          (internal_ / "Foo").string() + " (twin)");
  EXPECT_EQ(report["notes"], Json::array());
  EXPECT_EQ(snapshot(), before);

  // Steam runs (a process named steam in this process view) without a debugging port.
  fs::create_symlink("/bin/sleep", sandbox_.bin_dir() / "steam");
  // The script runs `steam 30` in the background, so a process named steam exists while the
  // program runs.
  sandbox_.stand_in_script("tarnwick-with-steam", "steam 30 & exec \"$@\"\n");
  // The run is a dry run, and it still fails with exit code 3 once Steam is seen without a usable
  // debugging port.
  RunResult steam = sandbox_.run_program((sandbox_.bin_dir() / "tarnwick-with-steam").string(),
                                         {TARNWICK_PROGRAM, "remove", "--slug", "bar"});
  EXPECT_EQ(steam.exit_code, 3) << steam.out << steam.err;
  report = steam.lines().at(0);
  EXPECT_EQ(report["steamRunning"], true);
  EXPECT_EQ(report["steamCleanupVia"], nullptr);
  EXPECT_EQ(report["error"],
            "Steam is running but the live CEF debug port is unavailable. Quit Steam / Game Mode, "
            "then retry, or enable Steam remote debugging (port 8080)");
  EXPECT_EQ(report["notes"], Json::array({"Dry-run only: pass --execute to delete"}));
  EXPECT_EQ(snapshot(), before);
}

/// A target list naming the stand-in's page as Steam's shared JavaScript context.
constexpr const char* kSharedContextList =
    R"([{"title": "SharedJSContext", "webSocketDebuggerUrl": "{ws}"}])";

// Steam's debugging interface answers each script with a reply nested 300,000 levels deep. The
// live step fails on it as on any broken reply, after the folder, rows and game file went, and
// the report says so.
TEST_F(RemoveCommand, ADeeplyNestedLiveReplyStillGetsItsReport) {
  // A reply 600,000 characters long, made only of brackets.
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  // The listed target's webSocketDebuggerUrl leads to the debugging server, which answers the
  // first script (id 1) with the deep array as its value.
  DevToolsStandIn debugging(
      {.list_body = kSharedContextList,
       .frames = {{R"({"id":1,"result":{"result":{"type":"object","value":)" + deep + "}}}"}}});
  const std::string yaml = (library_.games_dir() / "foo.yml").string();
  const std::string shortcuts = read_file(shortcuts_);

  // The helper runs as root, the same user as the run, so it counts as this user's Steam.
  RunResult done = remove_beside_web_helper(debugging.port(), "root", "root");
  EXPECT_EQ(done.exit_code, 1) << done.out << done.err;
  const Json report = done.lines().at(0);
  // The live route was chosen before the failure, so the folder, database row and game file were
  // already deleted.
  EXPECT_EQ(report["steamCleanupVia"], "steam-ui");
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["error"],
            "live Steam shortcut remove failed: cef ws json: nested deeper than 512 levels");
  // No steam-shortcut item is listed because the live step that would have removed it failed.
  EXPECT_EQ(report["deleted"],
            Json::array({item((internal_ / "Foo").string(), "prefix"),
                         item("lutris db id=" + std::to_string(foo_id_), "lutris-db"),
                         item(yaml, "yaml")}));
  EXPECT_EQ(
      report["notes"],
      Json::array({"live collection cleanup failed: cef ws json: nested deeper than 512 levels"}));
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
  EXPECT_EQ(read_file(shortcuts_), shortcuts) << "Steam's files are left to the running client";
}

// The player deleted the game's folder by hand: the game still leaves Lutris and Steam, and the
// report says the folder was already gone. A game with a prefix and an install folder of its own
// loses its install folder the same way.
TEST_F(RemoveCommand, AFolderDeletedByHandDoesNotKeepTheGame) {
  const std::string foo = (internal_ / "Foo").string();
  const std::string yaml = (library_.games_dir() / "foo.yml").string();
  // The prefix is deleted before either run, so the dry run below must still plan it.
  ASSERT_TRUE(remove_tree(internal_ / "Foo"));
  RunResult dry = sandbox_.run({"remove", "--slug", "foo"});
  EXPECT_EQ(dry.exit_code, 0) << dry.out;
  EXPECT_EQ(dry.lines().at(0)["wouldDelete"].at(0), item(foo, "prefix"));

  RunResult done = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  Json report = done.lines().at(0);
  // The prefix is missing from deleted and appears only as "Already gone" in the notes; the rest
  // of the removal goes on as usual.
  EXPECT_EQ(report["deleted"],
            Json::array({item("lutris db id=" + std::to_string(foo_id_), "lutris-db"),
                         item(yaml, "yaml"), item(shortcuts_.string(), "steam-shortcut")}));
  EXPECT_EQ(report["notes"], Json::array({"Already gone: " + foo, "localconfig collection fav",
                                          "Removed Lutris wine game from device"}));
  EXPECT_EQ(rows("SELECT slug FROM games"), std::vector<std::string>{"bar"});
  EXPECT_FALSE(fs::exists(yaml));

  // Split's exe sits in an install folder apart from its prefix, so the game has two folders of
  // its own.
  const fs::path prefix = internal_ / "Split";
  const fs::path install = internal_ / "Split Install";
  fs::create_directories(prefix / "drive_c");
  fs::create_directories(install);
  std::ofstream(install / "split.exe") << "MZ";
  const std::int64_t split = library_.add_game_with_file(
      {.name = "split", .slug = "split", .runner = "wine", .configpath = "split"},
      (install / "split.exe").string(), prefix.string());
  // Only the install folder is deleted by hand; the prefix still exists and is deleted as usual.
  ASSERT_TRUE(remove_tree(install));
  done = sandbox_.run({"remove", "--slug", "split", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  report = done.lines().at(0);
  EXPECT_EQ(report["deleted"],
            Json::array({item(prefix.string(), "prefix"),
                         item("lutris db id=" + std::to_string(split), "lutris-db"),
                         item((library_.games_dir() / "split.yml").string(), "yaml")}));
  EXPECT_EQ(report["notes"], Json::array({"Already gone: " + install.string(),
                                          "Removed Lutris wine game from device"}));
}

// The card that holds the game's folder is out and its volume has no mount path to ask: a
// missing root may only be out of reach, so nothing is deleted.
TEST_F(RemoveCommand, AFolderWhoseRootIsMissingIsRefusedBeforeAnythingIsDeleted) {
  const fs::path card = sandbox_.root() / "card-out";
  // Moving the sd folder away makes sd_ a missing root; the volume is local with no mount path, so
  // the program cannot tell a deleted folder from one out of reach.
  fs::rename(sd_, card);
  const auto before = snapshot();
  const std::string refusal =
      "Refusing to remove: " + (sd_ / "Bar").string() + " (path not found (is the sd mount live?))";
  // The dry run and the executed run give the same refusal with exit code 2 and an empty deleted
  // list.
  for (const bool execute : {false, true}) {
    RunResult run = sandbox_.run(execute ? Argv{"remove", "--slug", "bar", "--execute"}
                                         : Argv{"remove", "--slug", "bar"});
    EXPECT_EQ(run.exit_code, 2);
    Json report = run.lines().at(0);
    EXPECT_EQ(report["error"], refusal);
    EXPECT_EQ(report["deleted"], Json::array());
  }
  EXPECT_EQ(snapshot(), before) << "the database and the Steam files are untouched";
  // The game is still at the place its folder was moved to.
  EXPECT_TRUE(fs::exists(card / "Bar/drive_c/Game/game.exe"));
}

TEST_F(RemoveCommand, UnmountedCardIsRefusedWithItsFolderLeft) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  auto card = LoopMount::create(sandbox_.root() / "card");
  ASSERT_TRUE(card) << card.error();
  const fs::path games = card->mount_point() / "Games";
  fs::create_directories(games);
  save_volumes(Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}},
                            {{"id", "sd"},
                             {"kind", "sd"},
                             {"root", games.string()},
                             {"mount", card->mount_point().string()}}}));
  add_game("carded", games / "Carded");
  // While the card is mounted the dry run succeeds, so the refusal below comes only from the
  // unmount.
  ASSERT_EQ(sandbox_.run({"remove", "--slug", "carded"}).exit_code, 0);

  card->unmount();
  // Because the game's folder path exists again, the refusal has to come from the mount check, not
  // from a missing path.
  fs::create_directories(games / "Carded");  // an empty stand-in folder where the card was
  const auto before = snapshot();
  RunResult refused = sandbox_.run({"remove", "--slug", "carded", "--execute"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.lines().at(0)["error"],
            "Refusing to remove: storage mount unavailable. Remount and retry. " +
                (games / "Carded").string() + " (sd not mounted at " +
                card->mount_point().string() + ")");
  EXPECT_EQ(snapshot(), before);
}

/// What a `remove --execute` of foo killed after its rows were gone leaves in its record.
Json foo_record(const std::string& prefix, const std::string& yaml, std::int64_t id) {
  // installDir is null because these games keep their exe inside the prefix, and "reached" lists
  // only the prefix.
  return {{"lutrisId", id},
          {"slug", "foo"},
          {"name", "foo"},
          {"configpath", "foo"},
          {"prefix", prefix},
          {"installDir", nullptr},
          {"yamlPath", yaml},
          {"shortcutAppid", 3000000002u},
          {"reached", Json::array({prefix})}};
}

// Lutris gives the id of a removed game to the next game it installs. Running the cut-short
// removal again, as the README advises, finishes the old game and leaves the new one whole.
TEST_F(RemoveCommand, ARecordFinishesOnlyTheGameItRecorded) {
  // Removal records are kept in this folder under the program's configuration folder.
  const fs::path records = sandbox_.config_dir() / "tarnwick-helper/removals-started";
  const std::string yaml = (library_.games_dir() / "foo.yml").string();
  sandbox_.write_file(records / "1.json",
                      foo_record((internal_ / "Foo").string(), yaml, foo_id_).dump());
  // What the killed run had done: the folder, the categories and the rows are gone.
  ASSERT_TRUE(remove_tree(internal_ / "Foo"));
  // Foo's category and game rows are deleted by hand, as the killed run would have deleted them.
  library_.execute("DELETE FROM games_categories WHERE game_id = " + std::to_string(foo_id_) +
                   "; DELETE FROM games WHERE id = " + std::to_string(foo_id_));
  fs::remove(yaml);
  // Then Lutris installs another game under the same id, with a shortcut of its own.
  const std::int64_t newer = add_game("newer", internal_ / "Newer");
  // The new game takes over foo's id and gets a category row under that id.
  library_.execute("UPDATE games SET id = " + std::to_string(foo_id_) +
                   " WHERE id = " + std::to_string(newer) +
                   "; INSERT INTO games_categories (game_id, category_id) VALUES (" +
                   std::to_string(foo_id_) + ", 1)");
  // The shortcuts file now holds Bar and a shortcut for the new game that points at foo's old id.
  ShortcutsFile shortcuts;
  shortcuts.add(3000000001u, "Bar", "lutris:rungameid/" + std::to_string(bar_id_));
  shortcuts.add(3000000004u, "Newer", "lutris:rungameid/" + std::to_string(foo_id_));
  sandbox_.write_file(shortcuts_, shortcuts.bytes());
  const auto before = snapshot();

  RunResult done = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  const Json report = done.lines().at(0);
  // Only the recorded prefix is reported as deleted. The id's rows and shortcut belong to another
  // game now, so the shortcut appid is reported as null.
  EXPECT_EQ(report["deleted"], Json::array({item((internal_ / "Foo").string(), "prefix")}));
  EXPECT_EQ(report["shortcutAppid"], nullptr);
  EXPECT_EQ(report["notes"],
            Json::array({"The Steam shortcut of Lutris id " + std::to_string(foo_id_) +
                             " belongs to another game now; it was left alone",
                         "Lutris id " + std::to_string(foo_id_) +
                             " belongs to another game now; its rows were left alone",
                         "Removed Lutris wine game from device"}));
  EXPECT_EQ(snapshot(), before)
      << "the new game's folder, rows, categories and shortcut are all kept";
  // The record is used up once the run has finished it.
  EXPECT_TRUE(fs::is_empty(records));
}

// A record is a hint: one whose game file is not the file Lutris keeps for its game, or whose
// folder lies outside every storage root, is set aside and never carried out.
TEST_F(RemoveCommand, ACraftedRecordIsSetAside) {
  const fs::path records = sandbox_.config_dir() / "tarnwick-helper/removals-started";
  const fs::path precious = sandbox_.write_file("Documents/letter.txt", "keep");
  // This record's game file path is the letter outside the Lutris folder, and its empty "reached"
  // list claims that nothing was done yet.
  Json crafted = foo_record((internal_ / "Foo").string(), precious.string(), foo_id_);
  crafted["reached"] = Json::array();
  sandbox_.write_file(records / "1.json", crafted.dump());
  // This record's prefix is a folder that lies under no storage root.
  Json outside = foo_record((sandbox_.root() / "Documents").string(),
                            (library_.games_dir() / "foo.yml").string(), foo_id_);
  sandbox_.write_file(records / "2.json", outside.dump());

  RunResult dry = sandbox_.run({"remove", "--slug", "foo"});
  EXPECT_EQ(dry.exit_code, 0) << dry.out << dry.err;
  // The dry run neither uses the records nor sets them aside.
  EXPECT_TRUE(fs::exists(records / "1.json")) << "a dry run changes nothing";

  RunResult done = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  // Each rejected record gives one line on standard error, record 1 first. Only the start of
  // record 2's line is checked.
  const std::vector<std::string> said = done.err_lines();
  ASSERT_EQ(said.size(), 2u) << done.err;
  EXPECT_EQ(said[0], "[tarnwick-storage] set aside the removal record " +
                         (records / "1.json").string() + " as " +
                         (records / "1.json.rejected").string() + ": its game file " +
                         precious.string() + " is not Lutris's file of foo");
  EXPECT_TRUE(said[1].starts_with("[tarnwick-storage] set aside the removal record " +
                                  (records / "2.json").string()));
  // The letter and the Documents folder survive, although each record named one of them.
  EXPECT_EQ(read_file(precious), "keep");
  EXPECT_TRUE(fs::exists(sandbox_.root() / "Documents"));
  EXPECT_FALSE(fs::exists(internal_ / "Foo")) << "the game itself was removed as planned";
}

// Another user's process may call itself Steam's web helper and name a port where something
// answers as the Steam client would, claiming every live removal done: it is not our Steam, so
// the shortcut is removed on disk.
TEST_F(RemoveCommand, AnotherUsersWebHelperIsNotSteam) {
  // The debugging server answers the first script with {"ok": true}, as if the live removal had
  // worked.
  DevToolsStandIn impostor(
      {.list_body = kSharedContextList,
       .frames = {{R"({"id":1,"result":{"result":{"type":"object","value":{"ok":true}}}})"}}});
  // The helper runs as nobody, not as the user of the run.
  RunResult done = remove_beside_web_helper(impostor.port(), "nobody", "nogroup");
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  const Json report = done.lines().at(0);
  // A web helper owned by another user does not count as Steam running, so the shortcut is removed
  // on disk.
  EXPECT_EQ(report["steamRunning"], false);
  EXPECT_EQ(report["steamCefAvailable"], false);
  EXPECT_EQ(report["steamCleanupVia"], "disk");
  EXPECT_EQ(report["deleted"].back(), item(shortcuts_.string(), "steam-shortcut"));
  ShortcutsFile kept;
  kept.add(3000000001u, "Bar", "lutris:rungameid/" + std::to_string(bar_id_));
  kept.add(3000000003u, "Other", "lutris:rungameid/999");
  EXPECT_EQ(read_file(shortcuts_), kept.bytes());
  // The program never sent a request to that port.
  EXPECT_EQ(impostor.requests(), std::vector<std::string>{});
}

/// Where a Steam installation keeps its data folder, relative to the home, and the links that
/// lead there.
struct SteamInstall {
  // Used as the name of the test case.
  std::string name;
  // The Steam folder, relative to the home folder.
  std::string root;
  std::vector<std::pair<std::string, std::string>> links;  ///< link, target
};

// Reuses RemoveCommand's SetUp, so the Steam folder starts at .local/share/Steam and each case
// moves it to its own root.
class RemoveAcrossSteamInstalls : public RemoveCommand,
                                  public ::testing::WithParamInterface<SteamInstall> {};

// Three accounts, two of them with the game's shortcut, wherever the player's Steam lives: every
// account's shortcut and collections go, the third account's file stays byte for byte.
TEST_P(RemoveAcrossSteamInstalls, EveryAccountsShortcutGoes) {
  const fs::path root = sandbox_.home() / GetParam().root;
  // SetUp wrote account 4242 under .local/share/Steam, so every other case moves that tree to its
  // own root first.
  if (GetParam().root != ".local/share/Steam") {
    fs::create_directories(root.parent_path());
    fs::rename(sandbox_.home() / ".local/share/Steam", root);
  }
  // Link targets are relative to the link's folder. In the Debian case, .steam/root leads to
  // .steam/debian-installation and .steam/steam leads to .steam/root.
  for (const auto& [link, target] : GetParam().links) {
    fs::create_directories((sandbox_.home() / link).parent_path());
    fs::create_symlink(target, sandbox_.home() / link);
  }
  ShortcutsFile second;
  second.add(3000000022u, "Foo", "lutris:rungameid/" + std::to_string(foo_id_));
  const fs::path second_vdf =
      sandbox_.write_file(root / "userdata/5555/config/shortcuts.vdf", second.bytes());
  // This localconfig keeps user-collections at the top level, without the WebStorage block that
  // account 4242's file has.
  const fs::path second_localconfig = sandbox_.write_file(
      root / "userdata/5555/config/localconfig.vdf",
      "\"UserLocalConfigStore\"\n{\n\t\"user-collections\"\t\t"
      "\"{\\\"fav\\\":{\\\"added\\\":[3000000022,7],\\\"id\\\":\\\"fav\\\"}}\"\n}\n");
  ShortcutsFile third;
  third.add(3000000003u, "Other", "lutris:rungameid/999");
  const fs::path third_vdf =
      sandbox_.write_file(root / "userdata/6666/config/shortcuts.vdf", third.bytes());
  const fs::path first_vdf = root / "userdata/4242/config/shortcuts.vdf";

  RunResult done = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  ASSERT_EQ(done.exit_code, 0) << done.out << done.err;
  const Json report = done.lines().at(0);
  EXPECT_EQ(report["steamCleanupVia"], "disk");
  EXPECT_EQ(report["shortcutAppid"], 3000000002u);
  const Json deleted = report["deleted"];
  // The five deleted items are the prefix, the database row, the game file and the shortcut files
  // of accounts 4242 and 5555, in that order.
  ASSERT_EQ(deleted.size(), 5u) << deleted.dump();
  EXPECT_EQ(deleted[3], item(first_vdf.string(), "steam-shortcut"));
  EXPECT_EQ(deleted[4], item(second_vdf.string(), "steam-shortcut"));
  // There is one collection note for each localconfig that listed foo; account 6666 has no
  // localconfig.
  EXPECT_EQ(report["notes"],
            Json::array({"localconfig collection fav", "localconfig collection fav",
                         "Removed Lutris wine game from device"}));

  ShortcutsFile first_kept;
  first_kept.add(3000000001u, "Bar", "lutris:rungameid/" + std::to_string(bar_id_));
  first_kept.add(3000000003u, "Other", "lutris:rungameid/999");
  EXPECT_EQ(read_file(first_vdf), first_kept.bytes());
  // Account 5555's only shortcut was foo's, so its file is now an empty shortcuts file.
  EXPECT_EQ(read_file(second_vdf), ShortcutsFile().bytes());
  // Only foo's appid leaves the collection; 7 stays.
  EXPECT_EQ(read_file(second_localconfig),
            "\"UserLocalConfigStore\"\n{\n\t\"user-collections\"\t\t"
            "\"{\\\"fav\\\":{\\\"added\\\":[7],\\\"id\\\":\\\"fav\\\"}}\"\n}\n");
  EXPECT_EQ(read_file(third_vdf), third.bytes());
}

// Each case is named after its install's name field.
INSTANTIATE_TEST_SUITE_P(
    Installs, RemoveAcrossSteamInstalls,
    ::testing::Values(
        SteamInstall{"Native", ".local/share/Steam", {}},
        SteamInstall{"DebianThroughItsLinks",
                     ".steam/debian-installation",
                     {{".steam/root", "debian-installation"}, {".steam/steam", "root"}}},
        SteamInstall{"Flatpak", ".var/app/com.valvesoftware.Steam/.local/share/Steam", {}}),
    [](const auto& install) { return install.param.name; });

}  // namespace
}  // namespace tarnwick::testing

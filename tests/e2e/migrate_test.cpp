// `migrate`: moving a game group between two volumes with the real rsync, and every refusal.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "migration/folder_fingerprint.h"
#include "migration/started_moves.h"
#include "support/killed_run.h"
#include "support/loop_mount.h"
#include "support/lutris_library.h"
#include "support/lutris_yaml.h"
#include "support/migrate_events.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class MigrateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Owner and group the program reads for the folders it handles; the FixPermissions tests show
    // MIGRATE_OWNER naming the chown owner, so these keep every migration test on root.
    sandbox_.set_env("MIGRATE_OWNER", "root");
    sandbox_.set_env("MIGRATE_GROUP", "root");
    // Both roots exist on disk before they are saved, so each test starts with two present
    // locations.
    fs::create_directories(internal_);
    fs::create_directories(sd_);
    // The volumes are registered through the program's own `volumes save` command, not written to
    // its config file, so they go through the same checks as any saved list.
    save_volumes(Json::array({volume("internal", internal_), volume("sd", sd_)}));
  }

  // Builds one entry in the form `volumes save` takes: id, kind "local" and the root as a string.
  static Json volume(const std::string& id, const fs::path& root) {
    return {{"id", id}, {"kind", "local"}, {"root", root.string()}};
  }
  void save_volumes(const Json& volumes) {
    // An ASSERT inside a helper ends only this helper, not the calling test, so a failed save
    // shows up as this failure followed by whatever the test does next.
    RunResult saved = sandbox_.run({"volumes", "save"}, volumes.dump());
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  /// A Wine game installed in `folder` (its own prefix), with a small real tree.
  void add_game(const std::string& slug, const fs::path& folder) {
    // The tree holds a nested folder, an empty folder, a non-ASCII file name and a symlink, so
    // every tree comparison in the tests covers each of these.
    fs::create_directories(folder / "drive_c/Program Files/Game/data");
    fs::create_directories(folder / "drive_c/users/empty");
    // "MZ" plus 5000 bytes makes game.exe 5002 bytes, the size
    // ShortCopyFailsVerificationAndKeepsBoth checks to prove the source was not damaged.
    std::ofstream(folder / "drive_c/Program Files/Game/game.exe") << "MZ" << std::string(5000, 'x');
    std::ofstream(folder / "drive_c/Program Files/Game/data/Spielstand Ü 1.sav") << "saved";
    // The link target is relative, so it still resolves after the folder has moved to the other
    // volume.
    fs::create_symlink("Program Files/Game", folder / "drive_c/game-link");
    // The game file takes its name from configpath, so it is games_dir()/<slug>.yml; it names
    // game.exe as exe and the folder as prefix, the two values a move rewrites.
    library_.add_game_with_file({.name = slug, .slug = slug, .runner = "wine", .configpath = slug},
                                (folder / "drive_c/Program Files/Game/game.exe").string(),
                                folder.string());
  }

  RunResult migrate(const std::string& group, const std::string& target) {
    // Runs the program with a group key and a target volume id; the result carries the exit code,
    // stdout and stderr, and lines() parses stdout as JSON events.
    return sandbox_.run({"migrate", "--group", group, "--target", target});
  }

  Sandbox sandbox_;
  // Members are built in declaration order, so sandbox_ exists before these paths ask it for
  // root(); library_ is declared after it for the same reason.
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
};

TEST_F(MigrateCommand, MovesAGroupWithTheRealRsync) {
  add_game("Foo", internal_ / "Foo");
  // The tree is taken before the move and compared against the copy, so any change rsync or
  // verification makes to names, sizes or links fails the test.
  const auto tree = tree_of(internal_ / "Foo");
  RunResult result = migrate("Foo", "sd");
  ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
  EXPECT_EQ(result.err, "");

  EXPECT_EQ(tree_of(sd_ / "Foo"), tree);
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
  // The whole game file is compared, so exe and prefix must point at sd while the system and wine
  // sections written by add_game come back as they were.
  EXPECT_EQ(read_file(library_.games_dir() / "Foo.yml"),
            "game:\n  exe: " + (sd_ / "Foo/drive_c/Program Files/Game/game.exe").string() +
                "\n  prefix: " + (sd_ / "Foo").string() +
                "\nsystem: {}\nwine:\n  version: lutris-7\n");

  auto lines = result.lines();
  // Seven lines is the least a move can print: start, "Copying", at least one rsync figure,
  // verify, config, removal and done.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines.front(), event("start", "Resolving group 'Foo'"));
  EXPECT_EQ(lines[1], event("progress", "Copying Foo \u2192 sd", 0));
  EXPECT_EQ(lines[lines.size() - 4], event("verify", "Verified (100% of source copied)"));
  EXPECT_EQ(lines[lines.size() - 3], event("config", "Updated Lutris config paths"));
  EXPECT_EQ(lines[lines.size() - 2], event("progress", "Removed old copy of Foo", 100));
  EXPECT_EQ(lines.back(), event("done", "Migration of 'Foo' to sd complete"));
  // Every line between "Copying" and the last four must be a bare progress event named after the
  // folder. With exactly seven lines, index runs only over 2, since 3 + 4 is not below 7.
  for (std::size_t index = 2; index + 4 < lines.size(); ++index) {
    EXPECT_EQ(lines[index]["type"], "progress");
    EXPECT_EQ(lines[index]["message"], "Foo");
  }
}

// A move killed after its copy was verified and recorded, before Lutris was rewritten; the
// player goes on playing from the old folder, where Lutris still points, and saves. A later move
// of another group must not finish the old move: the newer save would go with the old folder.
// Moving the group again copies onto the existing copy and finishes.
TEST_F(MigrateCommand, ARecordedMoveOfAFolderThatChangedSinceIsLeftWhereItIs) {
  add_game("Foo", internal_ / "Foo");
  add_game("Bar", internal_ / "Bar");
  // The test copies with rsync itself, standing for the copy a killed run had already finished and
  // verified.
  ASSERT_EQ(sandbox_
                .run_program("rsync", {"-a", (internal_ / "Foo").string() + "/",
                                       (sd_ / "Foo").string() + "/"})
                .exit_code,
            0);
  const std::string old_folder = (internal_ / "Foo").string();
  // The fingerprint is taken now, before the newer save is written below, so the folder as it is
  // later no longer matches what the record holds.
  ASSERT_TRUE(migration::record_started_move(
      (sandbox_.config_dir() / "tarnwick-helper/moves-started").string(),
      {.folder = old_folder,
       .destination = (sd_ / "Foo").string(),
       .name = "Foo",
       .source_root = internal_.string(),
       .target_root = sd_.string()},
      migration::folder_fingerprint(old_folder).value()));
  const fs::path save = internal_ / "Foo/drive_c/Program Files/Game/data/Spielstand Ü 2.sav";
  std::ofstream(save) << "newer";

  // Moving an unrelated group is what makes the program look at recorded moves; its refusal to
  // finish Foo's move comes out as the second event.
  RunResult other = migrate("Bar", "sd");
  ASSERT_EQ(other.exit_code, 0) << other.out << other.err;
  EXPECT_EQ(other.lines().at(1),
            event("progress",
                  "Left " + old_folder +
                      " where it is: it changed after it was copied; move it again to finish"));
  EXPECT_EQ(read_file(save), "newer");
  // Foo's game file still names the old folder, because the recorded move was not finished.
  EXPECT_NE(read_file(library_.games_dir() / "Foo.yml").find(old_folder), std::string::npos);

  // Here the destination already exists, yet the move goes ahead and copies onto it, unlike the
  // foreign folder in AFolderAlreadyAtTheDestinationIsNeverCopiedOnto, and the newer save arrives
  // on sd.
  RunResult again = migrate("Foo", "sd");
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
  EXPECT_EQ(read_file(sd_ / "Foo/drive_c/Program Files/Game/data/Spielstand Ü 2.sav"), "newer");
  EXPECT_EQ(read_file(library_.games_dir() / "Foo.yml").find(old_folder), std::string::npos);
}

// A process kill keeps the page cache; a battery that dies does not. The copy reaches its disk
// (syncfs) before Lutris's game file is replaced and before the old copy is moved away.
TEST_F(MigrateCommand, TheCopyIsOnItsDiskBeforeAnythingPointsAtIt) {
  add_game("Foo", internal_ / "Foo");
  const fs::path trace = sandbox_.root() / "trace";
  sandbox_.set_env("ASAN_OPTIONS", "detect_leaks=0");  // the leak checker cannot run under ptrace
  // strace with -f follows every child, rsync included, and writes only these system calls, one
  // per line, to the trace file.
  sandbox_.set_launcher({"strace", "-f", "-qq", "-e", "trace=syncfs,rename,renameat,renameat2",
                         "-o", trace.string()});
  ASSERT_EQ(migrate("Foo", "sd").exit_code, 0);
  std::ifstream lines(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  // Gives the index of the first traced call whose line holds both strings, or calls.size() when
  // none does; the ASSERT_LT checks below rely on that.
  auto first = [&](const std::string& what, const std::string& path) {
    auto found = std::ranges::find_if(calls, [&](const std::string& call) {
      return call.find(what) != std::string::npos && call.find(path) != std::string::npos;
    });
    return found - calls.begin();
  };
  // "= 0" picks a syncfs that returned success, not one that failed.
  const auto flushed = first("syncfs(", "= 0");
  ASSERT_LT(flushed, std::ssize(calls)) << "no syncfs";
  // The closing quote matches a rename whose path ends in Foo.yml, so a rename of a temporary file
  // named Foo.yml-something is not taken as the replacement.
  const auto pointed = first("rename", "Foo.yml\"");
  // The quote after Foo matches a rename of the folder itself, not of any file below it.
  const auto moved_away = first("rename", (internal_ / "Foo\"").string());
  ASSERT_LT(pointed, std::ssize(calls));
  ASSERT_LT(moved_away, std::ssize(calls));
  EXPECT_LT(flushed, pointed);
  EXPECT_LT(flushed, moved_away);
}

// A cancel in the user interface kills the program, or closes the pipe it reads so that the
// program dies of SIGPIPE at its next line. Either way its rsync must stop copying. rsync is
// slowed down here, as a card writes slowly, so that it is still copying when the program ends.
TEST_F(MigrateCommand, ACancelledMoveStopsCopying) {
  fs::create_directories(internal_ / "Foo/data");
  // 8 << 20 is 8 MiB; at --bwlimit=1m rsync needs several seconds for it, so it is still copying
  // when the program is killed after three lines.
  std::ofstream(internal_ / "Foo/data/big.pak") << std::string(8 << 20, 'b');
  add_game("Foo", internal_ / "Foo");
  // rsync on the sandbox's path becomes a script that runs the real one slowed down, keeping every
  // argument the program passes.
  sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync --bwlimit=1m \"$@\"\n");

  // The same checks run once after a kill and once after the reader goes away; the second round
  // starts from whatever the first left on sd.
  for (const bool closed_reader : {false, true}) {
    SCOPED_TRACE(closed_reader ? "the reader went away" : "the program was killed");
    if (closed_reader) {
      // `head` stops reading after the first progress line.
      sandbox_.set_launcher({"sh", "-c", "\"$@\" | head -n 3 >/dev/null", "sh"});
      // A pipeline's status is its last command's, so this is head's exit code, not the program's.
      EXPECT_EQ(migrate("Foo", "sd").exit_code, 0);
      sandbox_.set_launcher({});
    } else {
      // whole_group is false here, unlike the power-loss run in ItsOwnCopyCutShortIsCarriedOn, so
      // stopping rsync after the kill is left to the program.
      KilledRun killed = run_and_kill(sandbox_, {"migrate", "--group", "Foo", "--target", "sd"},
                                      {.after_lines = 3, .whole_group = false});
      EXPECT_TRUE(killed.killed);
    }
    // No process started under the sandbox root may outlive the program, which is how the test
    // sees that rsync stopped.
    EXPECT_EQ(processes_still_running(sandbox_.root().string()), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(internal_ / "Foo/data/big.pak"));
    // Lutris still points at internal, so the interrupted move changed nothing the game relies on.
    EXPECT_NE(read_file(library_.games_dir() / "Foo.yml").find(internal_.string()),
              std::string::npos);
  }
}

TEST_F(MigrateCommand, ProgressRisesLiveToOneHundred) {
  // Plain files only: rsync's own total counts links and folders too, and then ends at 99%.
  const fs::path big = internal_ / "Big";
  fs::create_directories(big);
  // 400 files of 64 KiB give 25 MiB in enough parts for rsync to print several figures along the
  // way.
  for (int index = 0; index < 400; ++index) {
    std::ofstream(big / ("part-" + std::to_string(index))) << std::string(64 * 1024, 'b');
  }
  library_.add_game_with_file({.name = "Big", .slug = "Big", .runner = "wine", .configpath = "Big"},
                              (big / "part-0").string(), big.string());
  RunResult result = migrate("Big", "sd");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<int> percents;
  for (const Json& line : result.lines()) {
    // Only bare progress events named after the folder are rsync figures; "Copying" and "Removed"
    // events carry other messages.
    if (line["type"] == "progress" && line["message"] == "Big") percents.push_back(line["percent"]);
  }
  ASSERT_GE(percents.size(), 3u) << result.out;
  EXPECT_TRUE(std::ranges::is_sorted(percents)) << result.out;
  // adjacent_find finds no two equal neighbours, so each figure differs from the last one sent.
  EXPECT_EQ(std::ranges::adjacent_find(percents), percents.end()) << "repeats are not sent";
  EXPECT_LT(percents.front(), 100);
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(MigrateCommand, RsyncStatusLinesBecomeEventsWhenTheyChange) {
  add_game("Foo", internal_ / "Foo");
  sandbox_.stand_in_script(
      "rsync",
      "printf '  1,234  10%%  1.00MB/s\\r  2,000  10%%\\rno figure\\r  5,000  55%%\\r 100%%\\n'\n"
      "exec /usr/bin/rsync \"$@\" > /dev/null\n");
  RunResult result = migrate("Foo", "sd");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  auto lines = result.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], event("progress", "Foo", 10));
  EXPECT_EQ(lines[3], event("progress", "Foo", 55));
  EXPECT_EQ(lines[4], event("progress", "Foo", 100));
  EXPECT_EQ(lines[5]["type"], "verify");
  // The source ends in a slash, so rsync copies the folder's contents into the destination folder
  // instead of nesting a second Foo inside it.
  EXPECT_EQ(sandbox_.calls("rsync").at(0),
            (Argv{"-a", "--info=progress2", "--no-owner", "--no-group", "--inplace",
                  (internal_ / "Foo").string() + "/", (sd_ / "Foo").string() + "/"}));
}

TEST_F(MigrateCommand, RsyncFailuresKeepTheSource) {
  struct Case {
    std::string script, message;
  };
  // Exit 23 with text on stderr adds that text to the message; exit 24 has none; a shell that
  // kills itself with SIGKILL is reported as code 1.
  const Case cases[] = {
      {"echo 'some files vanished' >&2\nexit 23\n",
       "rsync failed for Foo (code 23): some files vanished"},
      {"exit 24\n", "rsync failed for Foo (code 24)"},
      {"kill -9 $$\n", "rsync failed for Foo (code 1)"},
  };
  add_game("Foo", internal_ / "Foo");
  const auto tree = tree_of(internal_ / "Foo");
  for (const auto& [script, message] : cases) {
    sandbox_.stand_in_script("rsync", script);
    RunResult result = migrate("Foo", "sd");
    EXPECT_EQ(result.exit_code, 1) << script;
    auto lines = result.lines();
    // Four lines: start, "Copying", the rsync error and the closing summary, so nothing after the
    // failure claims a verify or config step.
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[2], event("error", message));
    EXPECT_EQ(lines[3], event("error", "Migration completed with errors"));
    EXPECT_EQ(tree_of(internal_ / "Foo"), tree) << script;
  }
}

TEST_F(MigrateCommand, FileNamesInAnotherEncodingDoNotStopTheCopy) {
  add_game("Foo", internal_ / "Foo");
  // rsync names files as they are on disk; a Latin-1 name is not UTF-8.
  sandbox_.stand_in_script("rsync",
                           "printf 'Spielst\\xe4nde/1.sav\\n 40%%\\n'\n"
                           "exec /usr/bin/rsync \"$@\"\n");
  RunResult result = migrate("Foo", "sd");
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(result.lines().at(2), event("progress", "Foo", 40));
  EXPECT_TRUE(fs::exists(sd_ / "Foo/drive_c/Program Files/Game/game.exe"));
}

// A copy that lacks a file, or holds less of one, fails whatever blocks either file system
// allocates, and says what differs; the copy made whole by the next move passes.
TEST_F(MigrateCommand, ShortCopyFailsVerificationAndKeepsBoth) {
  struct Case {
    std::string game, damage, message;
  };
  // rm deletes the copied game.exe, leaving 1 of 2 files; truncate empties it, and the KB figures
  // match the byte sums rounded down: 5002 + 5 bytes give 4 KB, the 5-byte save alone gives 0 KB.
  const Case cases[] = {
      {"Foo", "rm", "Verification failed (1 files vs 2 files)"},
      {"Bar", "truncate -s 0", "Verification failed (0 KB vs 4 KB)"},
  };
  for (const auto& [game, damage, message] : cases) {
    SCOPED_TRACE(damage);
    add_game(game, internal_ / game);
    // The script runs the real rsync and exits with its status on failure; `for last` leaves the
    // final argument, the destination with its slash, in $last, and the chosen damage is done to
    // game.exe there.
    sandbox_.stand_in_script("rsync", "/usr/bin/rsync \"$@\" || exit $?\nfor last; do :; done\n" +
                                          damage +
                                          " \"${last}drive_c/Program Files/Game/game.exe\"\n");
    RunResult result = migrate(game, "sd");
    EXPECT_EQ(result.exit_code, 1);
    auto lines = result.lines();
    ASSERT_GE(lines.size(), 2u);
    // The error is the line before the closing summary, which the checks above show is the last
    // line.
    EXPECT_EQ(lines[lines.size() - 2], event("error", message));
    // The source game.exe keeps all 5002 bytes, so a failed verification leaves the original
    // whole.
    EXPECT_EQ(read_file(internal_ / game / "drive_c/Program Files/Game/game.exe").size(), 5002u);
    // The damaged copy is kept as well, not deleted, and the next move below reuses it.
    EXPECT_TRUE(fs::exists(sd_ / game / "drive_c/Program Files/Game/data"));
    EXPECT_NE(read_file(library_.games_dir() / (game + ".yml")).find(internal_.string()),
              std::string::npos);

    // With the plain rsync restored, the same move copies onto the kept copy and now verifies.
    sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync \"$@\"\n");
    result = migrate(game, "sd");
    EXPECT_EQ(result.exit_code, 0) << result.out;
    lines = result.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], event("verify", "Verified (100% of source copied)"));
  }
}

// Another installation of the game left a Foo folder on the card, with a newer save and a save
// more: nothing is copied onto it, and the group's next folder still moves. An empty folder
// there takes the copy.
TEST_F(MigrateCommand, AFolderAlreadyAtTheDestinationIsNeverCopiedOnto) {
  add_game("Foo", internal_ / "Foo");
  fs::create_directories(internal_ / "FooDLC");
  std::ofstream(internal_ / "FooDLC/dlc.pak") << "dlc";
  // FooDLC's prefix is internal/Foo, which puts the folders Foo and FooDLC in one group addressed
  // as "Foo".
  library_.add_game_with_file(
      {.name = "FooDLC", .slug = "foo-dlc", .runner = "wine", .configpath = "foo-dlc"},
      (internal_ / "FooDLC/dlc.pak").string(), (internal_ / "Foo").string());
  // This folder belongs to the other installation: an older save overwritten with "newer" and a
  // second save that exists only on the card.
  const fs::path theirs = sd_ / "Foo/drive_c/Program Files/Game/data";
  fs::create_directories(theirs);
  std::ofstream(theirs / "Spielstand \u00dc 1.sav") << "newer";
  std::ofstream(theirs / "Spielstand \u00dc 2.sav") << "only here";
  const auto ours = tree_of(internal_ / "Foo");
  const auto card = tree_of(sd_ / "Foo");
  const std::string game_file = read_file(library_.games_dir() / "Foo.yml");
  // The game's database row is read through sqlite3 before and after, so an update to the database
  // would show even when the game file stays the same.
  auto foo_row = [&] {
    return sandbox_
        .run_program("sqlite3",
                     {library_.db_path().string(), "SELECT * FROM games WHERE slug = 'Foo'"})
        .out;
  };
  const std::string row = foo_row();

  RunResult result = migrate("Foo", "sd");
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  auto lines = result.lines();
  ASSERT_GE(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[1], event("error", "Refusing to migrate Foo: " + (sd_ / "Foo").string() +
                                         " already exists on sd"));
  // The refusal of Foo does not stop the group: FooDLC is the next folder copied, and the run ends
  // with an error summary.
  EXPECT_EQ(lines[2], event("progress", "Copying FooDLC \u2192 sd", 0));
  EXPECT_EQ(lines[lines.size() - 2], event("progress", "Removed old copy of FooDLC", 100));
  EXPECT_EQ(lines.back(), event("error", "Migration completed with errors"));
  EXPECT_EQ(tree_of(internal_ / "Foo"), ours);
  EXPECT_EQ(tree_of(sd_ / "Foo"), card);
  EXPECT_EQ(read_file(library_.games_dir() / "Foo.yml"), game_file);
  EXPECT_EQ(foo_row(), row);
  EXPECT_EQ(read_file(sd_ / "FooDLC/dlc.pak"), "dlc");

  fs::remove_all(sd_ / "Foo");
  // An empty folder at the destination is accepted, and the copy is made into it.
  fs::create_directories(sd_ / "Foo");
  result = migrate("Foo", "sd");
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(tree_of(sd_ / "Foo"), ours);
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
}

// The program's own copy, cut short, is carried on. Files the game deleted from its folder
// since then go from the copy too, or it would never verify.
TEST_F(MigrateCommand, ItsOwnCopyCutShortIsCarriedOn) {
  fs::create_directories(internal_ / "Foo/data");
  std::ofstream(internal_ / "Foo/data/big.pak") << std::string(8 << 20, 'b');
  add_game("Foo", internal_ / "Foo");
  // The record of a started move is kept as files in this folder; an empty folder means no
  // unfinished move.
  const fs::path records = sandbox_.config_dir() / "tarnwick-helper/moves-started";

  // The power goes during the copy.
  sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync --bwlimit=1m \"$@\"\n");
  KilledRun killed = run_and_kill(sandbox_, {"migrate", "--group", "Foo", "--target", "sd"},
                                  {.after_lines = 3, .whole_group = true});
  ASSERT_TRUE(killed.killed);
  EXPECT_TRUE(fs::exists(sd_ / "Foo"));
  // The record was written before the copy began, so it survives the kill.
  EXPECT_FALSE(fs::is_empty(records));
  sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync \"$@\"\n");
  RunResult carried_on = migrate("Foo", "sd");
  EXPECT_EQ(carried_on.exit_code, 0) << carried_on.out << carried_on.err;
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
  // The carried-on move finishes the 8 MiB file and clears the record.
  EXPECT_EQ(fs::file_size(sd_ / "Foo/data/big.pak"), 8u << 20);
  EXPECT_TRUE(fs::is_empty(records));

  // rsync fails after a whole copy; the game deletes a file before the next move.
  add_game("Bar", internal_ / "Bar");
  const auto tree = tree_of(internal_ / "Bar");
  // autosave.tmp is written after the tree is taken, so the expected tree lacks it; the copy below
  // gets it, and the next move must remove it from the copy.
  std::ofstream(internal_ / "Bar/drive_c/Program Files/Game/data/autosave.tmp") << "old";
  // The real rsync makes a whole copy, then exit 23 makes the program treat the move as failed.
  sandbox_.stand_in_script("rsync", "/usr/bin/rsync \"$@\"\nexit 23\n");
  ASSERT_EQ(migrate("Bar", "sd").exit_code, 1);
  fs::remove(internal_ / "Bar/drive_c/Program Files/Game/data/autosave.tmp");
  sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync \"$@\"\n");
  RunResult cleaned = migrate("Bar", "sd");
  EXPECT_EQ(cleaned.exit_code, 0) << cleaned.out << cleaned.err;
  EXPECT_EQ(tree_of(sd_ / "Bar"), tree);
  EXPECT_TRUE(fs::is_empty(records));
}

// 200 small files take 25 MiB on an ext4 of 128 KiB clusters and 200 KiB on one of 1 KiB
// blocks: the copy is whole all the same.
TEST_F(MigrateCommand, ACopyOntoAFileSystemThatAllocatesLessIsWhole) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  auto clustered =
      LoopMount::create(sandbox_.root() / "internal", 64, {"-O", "bigalloc", "-C", "131072"});
  ASSERT_TRUE(clustered.has_value()) << clustered.error();
  // A 16 MiB image with 1 KiB blocks.
  auto small_blocks = LoopMount::create(sandbox_.root() / "sd", 16, {"-b", "1024"});
  ASSERT_TRUE(small_blocks.has_value()) << small_blocks.error();
  // The mount hides the folder SetUp made under sd, so the volume root is made again on the new
  // file system.
  fs::create_directories(sd_);
  add_game("Foo", internal_ / "Foo");
  // 200 four-byte files take one 128 KiB cluster each on the source, 25 MiB in all, and one 1 KiB
  // block each on the target, 200 KiB; verification must not read this difference as a short copy.
  for (int index = 0; index < 200; ++index) {
    std::ofstream(internal_ / "Foo/drive_c/Program Files/Game/data" /
                  ("part" + std::to_string(index)))
        << "data";
  }
  const auto tree = tree_of(internal_ / "Foo");

  RunResult result = migrate("Foo", "sd");
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  const auto lines = result.lines();
  EXPECT_EQ(lines.at(lines.size() - 4), event("verify", "Verified (100% of source copied)"));
  EXPECT_EQ(tree_of(sd_ / "Foo"), tree);
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
}

TEST_F(MigrateCommand, RewritesOnlyTheMovedGamesPaths) {
  add_game("Foo", internal_ / "Foo");
  // "Foo Deluxe" begins with the same characters as Foo's folder, so a rewrite that matched by
  // prefix would change its file.
  add_game("FooDeluxe", internal_ / "Foo Deluxe");
  // '#' begins a YAML comment, so this path tests that rewriting keeps it as part of the value.
  add_game("Hash", internal_ / "Hash#1");
  const std::string deluxe = read_file(library_.games_dir() / "FooDeluxe.yml");

  ASSERT_EQ(migrate("Foo", "sd").exit_code, 0);
  EXPECT_EQ(read_file(library_.games_dir() / "FooDeluxe.yml"), deluxe);
  EXPECT_TRUE(fs::exists(internal_ / "Foo Deluxe"));

  // This group is addressed as Hash#1, its folder's name.
  ASSERT_EQ(migrate("Hash#1", "sd").exit_code, 0);
  EXPECT_NE(
      read_file(library_.games_dir() / "Hash.yml").find("prefix: " + (sd_ / "Hash#1").string()),
      std::string::npos);
}

// Lutris's writer folds a long path onto a second line, escapes what is not ASCII and quotes
// values holding ": " or " #" or starting with a special character; each game is listed where
// it is, and after its move Lutris reads the new place from its file and every other value as
// it was.
TEST_F(MigrateCommand, GameFilesAsLutrisWritesThemAreListedAndRewritten) {
  struct Game {
    std::string name;
    std::string folder;
    std::string exe_below;
  };
  // The Witcher's path is long enough to be folded, the second game has non-ASCII names, and the
  // third folder holds ": " and " #", which force quoting.
  const Game games[] = {
      {"The Witcher 3", "The Witcher 3 Wild Hunt Game Of The Year Edition",
       "drive_c/Program Files (x86)/CD Projekt Red/The Witcher 3/bin/x64/witcher3.exe"},
      {"Pok\u00e9mon Caf\u00e9", "Pok\u00e9mon Caf\u00e9",
       "drive_c/Program Files/Pok\u00e9mon Caf\u00e9 Mix Deluxe Collector Edition/game.exe"},
      {"Don't Starve", "Don't Starve: Act #1", "drive_c/GOG Games/Don't Starve/bin/dontstarve.exe"},
  };
  for (const Game& game : games) {
    const fs::path folder = internal_ / game.folder;
    fs::create_directories((folder / game.exe_below).parent_path());
    std::ofstream(folder / game.exe_below) << "MZ";
    // The game is added without a file; the file is written below in the layout Lutris's writer
    // produces.
    library_.add_game(
        {.name = game.name, .slug = game.folder, .runner = "wine", .configpath = game.folder});
    Json config = lutris_game_config((folder / game.exe_below).string(), folder.string());
    // The args value starts with "&" and holds ": ", " #" and "*", so it must be quoted; it is not
    // a path and must come back unchanged.
    config["game"]["args"] = "&-windowed: #1 *" + game.folder;
    write_lutris_yaml(config, library_.games_dir() / (game.folder + ".yml"));
  }

  for (const Game& game : games) {
    // The listing is taken again for each game, since the moves before this one change locations.
    const Json listed = sandbox_.run_json({"list"})["groups"];
    // Finds the group whose games are exactly this one name, using the "games" field as the
    // projection.
    const auto group = std::ranges::find(listed, Json::array({game.name}),
                                         [](const Json& g) { return g["games"]; });
    ASSERT_NE(group, listed.end()) << listed;
    EXPECT_EQ((*group)["dirs"], Json::array({(internal_ / game.folder).string()}));
    EXPECT_EQ((*group)["location"], "internal");

    const fs::path file = library_.games_dir() / (game.folder + ".yml");
    // Every value is read before the move; only exe and prefix are changed in the expected file,
    // so any other value that changes fails the test.
    Json expected = read_lutris_yaml(file);
    RunResult moved = migrate((*group)["key"], "sd");
    ASSERT_EQ(moved.exit_code, 0) << moved.out << moved.err;
    EXPECT_EQ(moved.lines().at(moved.lines().size() - 3),
              event("config", "Updated Lutris config paths"));
    EXPECT_FALSE(fs::exists(internal_ / game.folder));
    expected["game"]["exe"] = (sd_ / game.folder / game.exe_below).string();
    expected["game"]["prefix"] = (sd_ / game.folder).string();
    EXPECT_EQ(read_lutris_yaml(file), expected) << read_file(file);
  }
  const Json listed = sandbox_.run_json({"list"});
  // After all three moves, every group is listed on sd.
  for (const Json& group : listed["groups"]) EXPECT_EQ(group["location"], "sd") << group;
}

// A value that names the folder in a spelling of its own is not rewritten; the move must not
// say Lutris was updated, and the old copy, which that value still points at, stays.
TEST_F(MigrateCommand, AGameFileStillNamingTheOldFolderKeepsTheOldCopy) {
  add_game("Foo", internal_ / "Foo");
  const fs::path file = library_.games_dir() / "Foo.yml";
  // The doubled slash names the same folder in a spelling that a match on the folder's path string
  // does not find.
  const std::string spelled = internal_.string() + "//Foo/drive_c";
  library_.write_game_file("Foo", read_file(file) + "system:\n  env:\n    DATA: " + spelled + "\n");

  RunResult result = migrate("Foo", "sd");
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  const auto lines = result.lines();
  EXPECT_NE(
      std::ranges::find(
          lines, event("error", "Could not update Lutris config " + file.string() + ": " + spelled +
                                    " still names " + (internal_ / "Foo").string())),
      lines.end())
      << result.out;
  EXPECT_EQ(std::ranges::find(lines, event("config", "Updated Lutris config paths")), lines.end());
  // The old copy stays because that value still points into it; the new copy stays on sd as well.
  EXPECT_TRUE(fs::exists(internal_ / "Foo/drive_c/Program Files/Game/game.exe"));
  EXPECT_TRUE(fs::exists(sd_ / "Foo/drive_c/Program Files/Game/game.exe"));
}

TEST_F(MigrateCommand, RefusalsLeaveEverythingAlone) {
  fs::create_directories(internal_ / "Loose");
  std::ofstream(internal_ / "Loose/file") << "keep";
  // Root's directory is the internal volume's root, Home's the home folder, Share's a folder under
  // "Windows PC", Outside's a folder under no configured volume.
  library_.add_game(
      {.name = "Root", .slug = "root-game", .runner = "wine", .directory = internal_.string()});
  library_.add_game({.name = "Home",
                     .slug = "home-game",
                     .runner = "wine",
                     .directory = sandbox_.home().string()});
  library_.add_game({.name = "Share",
                     .slug = "share-game",
                     .runner = "wine",
                     .directory = (internal_ / "Windows PC/Foo").string()});
  library_.add_game({.name = "Outside",
                     .slug = "outside-game",
                     .runner = "wine",
                     .directory = (sandbox_.root() / "elsewhere/Foo").string()});
  fs::create_directories(internal_ / "Windows PC/Foo");
  fs::create_directories(sandbox_.root() / "elsewhere/Foo");
  // Everything a migration could touch: both volumes, the home folder, the outside folder and
  // the Lutris game files.
  auto snapshot = [&] {
    std::map<std::string, std::map<std::string, std::string>> trees;
    for (const fs::path& root :
         {internal_, sd_, sandbox_.home(), sandbox_.root() / "elsewhere", library_.games_dir()}) {
      trees[root.string()] = tree_of(root);
    }
    return trees;
  };
  const auto before = snapshot();

  struct Case {
    std::string group, message;
  };
  const Case cases[] = {
      {"root-game", "Refusing to migrate " + internal_.string() +
                        ": it is a storage location itself, not a game directory"},
      {"home-game", "Refusing to migrate " + sandbox_.home().string() +
                        ": it is the home directory or one of its parents"},
      {"share-game", "Refusing to migrate " + (internal_ / "Windows PC/Foo").string() +
                         ": it is on a Windows PC share"},
      {"outside-game", "Refusing to migrate " + (sandbox_.root() / "elsewhere/Foo").string() +
                           ": it is not inside any configured storage location"},
  };
  for (const auto& [group, message] : cases) {
    RunResult result = migrate(group, "sd");
    EXPECT_EQ(result.exit_code, 1) << group;
    auto lines = result.lines();
    // Three lines: start, the refusal and the closing summary; nothing is copied.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1], event("error", message));
  }
  EXPECT_EQ(snapshot(), before);
}

// Others may write to a library's root: a link they put on the target never takes the copy,
// the probe or a deletion outside it.
TEST_F(MigrateCommand, LinksOnTheTargetNeverLeadTheMoveElsewhere) {
  add_game("Foo", internal_ / "Foo");
  // Bar lies two levels below the root, so its group's folder is Studio, and the planted link is
  // checked at that level.
  add_game("Bar", internal_ / "Studio/Bar");
  const fs::path elsewhere = sandbox_.root() / "elsewhere";
  fs::create_directories(elsewhere / "probe");
  fs::create_directories(elsewhere / "empty");
  std::ofstream(elsewhere / "probe/keep") << "keep";
  const auto before =
      std::map{std::pair{elsewhere, tree_of(elsewhere)}, std::pair{internal_, tree_of(internal_)}};
  struct Case {
    std::string group;
    fs::path link, to;
    std::string refusal;
  };
  // The first link takes the name of the program's work folder; the third points at an empty
  // folder, which would take a copy if it were a real folder on sd.
  const Case cases[] = {
      {"Foo", sd_ / ".tarnwick-storage", elsewhere,
       "Foo: " + (sd_ / ".tarnwick-storage").string() + " is not a folder of this user's"},
      // The group's folder is Studio, the first below the root.
      {"Bar", sd_ / "Studio", elsewhere,
       "Studio: " + (sd_ / "Studio").string() + " leads out of sd through a link"},
      {"Foo", sd_ / "Foo", elsewhere / "empty",
       "Foo: " + (sd_ / "Foo").string() + " leads out of sd through a link"},
  };
  for (const Case& planted : cases) {
    fs::create_directory_symlink(planted.to, planted.link);
    RunResult result = migrate(planted.group, "sd");
    EXPECT_EQ(result.exit_code, 1) << planted.refusal;
    auto lines = result.lines();
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1], event("error", "Refusing to migrate " + planted.refusal));
    // The link is removed before the next case, and both outside folders and internal must be as
    // they were.
    fs::remove(planted.link);
    for (const auto& [root, tree] : before) EXPECT_EQ(tree_of(root), tree) << planted.refusal;
  }
}

/// Another user who may write to the card's root, taking the work folder away and putting a
/// link in its place as fast as it can, until killed.
class Replanter {
 public:
  // fork gives the parent the child's pid and returns; the child alone runs the loop below.
  Replanter(const fs::path& root, const fs::path& to) : pid_(::fork()) {
    if (pid_ != 0) return;
    // The group ids are set before the user ids, since after giving up root the process may no
    // longer change its group; any failure ends the child at once with _exit, which runs no exit
    // handlers of the test process it was copied from.
    if (::setresgid(4321, 4321, 4321) != 0 || ::setresuid(4321, 4321, 4321) != 0 ||
        ::chdir(root.c_str()) != 0) {
      ::_exit(1);
    }
    // 32 bytes hold ".taken-" and the decimal digits of any unsigned long.
    char taken[32];
    // Each round moves whatever holds the work folder's name aside under a new name, then puts a
    // link there; failures are ignored, so the loop runs until it is killed.
    for (unsigned long round = 0;; ++round) {
      std::snprintf(taken, sizeof taken, ".taken-%lu", round);
      (void)::rename(".tarnwick-storage", taken);
      (void)::symlink(to.c_str(), ".tarnwick-storage");
    }
  }
  // SIGKILL ends the child's endless loop, and waitpid reaps it, so no process outlives the test's
  // scope.
  ~Replanter() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

// Whenever the link comes back during a move, the move goes whole or not at all, and nothing
// where the link leads is made or deleted.
TEST_F(MigrateCommand, AWorkFolderReplantedDuringTheMoveLeadsNothingElsewhere) {
  // Switching to other ids in the child needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  add_game("Foo", internal_ / "Foo");
  for (int part = 0; part < 200; ++part) {
    std::ofstream(internal_ / "Foo/drive_c" / ("part-" + std::to_string(part))) << part;
  }
  const fs::path elsewhere = sandbox_.root() / "elsewhere";
  fs::create_directories(elsewhere / "probe");
  std::ofstream(elsewhere / "probe/keep") << "keep";
  // The other user reaches the card's root and may write there.
  for (const fs::path& folder : {sandbox_.root(), sandbox_.root() / "sd"}) {
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
  }
  // perms::all gives everyone write access to sd's root, where the other user renames folders and
  // plants links.
  fs::permissions(sd_, fs::perms::all);
  const auto game = tree_of(internal_ / "Foo");
  const auto where_it_leads = tree_of(elsewhere);

  {
    const Replanter other_user(sd_, elsewhere);
    // Up to five runs while the source still exists; a run may be refused by the planted link, and
    // a later one may still get through.
    for (int attempt = 0; attempt < 5 && fs::exists(internal_ / "Foo"); ++attempt) {
      RunResult result = migrate("Foo", "sd");
      // After each run, either the source is still there and no copy exists, or the source is gone
      // and the copy equals the game's tree.
      EXPECT_TRUE(fs::exists(internal_ / "Foo") ? !fs::exists(sd_ / "Foo")
                                                : tree_of(sd_ / "Foo") == game)
          << result.out;
    }
  }
  // A ".taken-" entry shows the other user renamed something in the card's root at least once, so
  // the race actually ran.
  const bool replanted = std::ranges::any_of(fs::directory_iterator(sd_), [](const auto& entry) {
    return entry.path().filename().string().starts_with(".taken-");
  });
  EXPECT_TRUE(replanted) << "the other user never got to the card's root";
  EXPECT_EQ(tree_of(elsewhere), where_it_leads);
  EXPECT_EQ(fs::exists(internal_ / "Foo") ? tree_of(internal_ / "Foo") : tree_of(sd_ / "Foo"),
            game);
}

TEST_F(MigrateCommand, AlreadyInPlaceAndTargetInsideTheFolder) {
  add_game("Foo", internal_ / "Foo");
  // Moving onto the volume a folder is already on succeeds with a progress event at 100 and copies
  // nothing.
  RunResult in_place = migrate("Foo", "internal");
  EXPECT_EQ(in_place.exit_code, 0);
  EXPECT_EQ(in_place.lines().at(1),
            event("progress", "Foo is already on internal, left where it is", 100));

  save_volumes(
      Json::array({volume("internal", internal_), volume("inner", internal_ / "Foo/inner")}));
  fs::create_directories(internal_ / "Foo/inner");
  const auto before = tree_of(internal_);
  RunResult nested = migrate("Foo", "inner");
  EXPECT_EQ(nested.exit_code, 1);
  EXPECT_EQ(nested.lines().at(1),
            event("error",
                  "Refusing to migrate Foo: where it would go on inner is inside it, or holds it"));
  EXPECT_EQ(tree_of(internal_), before);
}

TEST_F(MigrateCommand, FrontEndEndings) {
  add_game("Foo", internal_ / "Foo");
  // "foo" differs from the key "Foo" only in case, and no group matches it.
  RunResult unknown_group = migrate("foo", "sd");  // keys are compared exactly
  EXPECT_EQ(unknown_group.exit_code, 1);
  EXPECT_EQ(unknown_group.lines(),
            (std::vector<Json>{event("start", "Resolving group 'foo'"),
                               event("error", "No install directories found for group 'foo'")}));

  RunResult unknown_target = migrate("Foo", "usb");
  EXPECT_EQ(unknown_target.exit_code, 1);
  EXPECT_EQ(unknown_target.out, "");
  // An unknown target ends on stderr alone, with no JSON events on stdout.
  EXPECT_EQ(unknown_target.err, "[tarnwick-storage] error: invalid target: usb\n");

  save_volumes(Json::array(
      {volume("internal", internal_),
       volume("sd", sd_),
       {{"id", "nas"}, {"kind", "nfs"}, {"root", "/nowhere/games"}, {"mount", "/nowhere"}}}));
  // The nfs volume's mount is not present, so the move stops before even the start event.
  RunResult unmounted = migrate("Foo", "nas");
  EXPECT_EQ(unmounted.exit_code, 1);
  EXPECT_EQ(unmounted.lines(),
            (std::vector<Json>{event("error", "Target volume 'nas' is not available")}));

  save_volumes(Json::array({volume("internal", internal_)}));
  RunResult unavailable = migrate("Foo", "internal");
  // Exit code 2 and a second event saying migration is unavailable set this case apart from a
  // refused move.
  EXPECT_EQ(unavailable.exit_code, 2);
  EXPECT_EQ(
      unavailable.lines(),
      (std::vector<Json>{event("error", "Only one storage location configured"),
                         {{"migrationAvailable", false},
                          {"migrationUnavailableReason", "Only one storage location configured"},
                          {"type", "error"}}}));
}

/// The target is a real 16 MiB ext4 (about 12.6 MiB free), so a game can be too large for it.
class MigrateOntoASmallDisk : public MigrateCommand {
 protected:
  // Loop mounts are required before the base SetUp runs, so a test without them does no setup
  // work.
  void SetUp() override {
    TARNWICK_REQUIRE_LOOP_MOUNTS();
    MigrateCommand::SetUp();
    // The 16 MiB image is mounted over sd after the base SetUp made sd/Games, hiding that folder;
    // sd_ is made again on the new file system.
    auto made = LoopMount::create(sandbox_.root() / "sd", 16);
    ASSERT_TRUE(made) << made.error();
    // disk_ keeps the mount for the fixture's life; members of the derived class are destroyed
    // before the base class's, so it goes before the sandbox.
    disk_.emplace(std::move(*made));
    fs::create_directories(sd_);
  }

  /// A game whose folder holds `mebibytes` files of 1 MiB each, part-0 to part-<n-1>.
  void add_sized_game(const std::string& slug, const fs::path& folder, int mebibytes,
                      const std::string& prefix_folder) {
    fs::create_directories(folder);
    for (int index = 0; index < mebibytes; ++index) {
      std::ofstream(folder / ("part-" + std::to_string(index))) << std::string(1 << 20, 'g');
    }
    // The game's prefix is the folder passed as prefix_folder under internal, so games sharing
    // that folder form one group.
    library_.add_game_with_file({.name = slug, .slug = slug, .runner = "wine", .configpath = slug},
                                (folder / "part-0").string(), (internal_ / prefix_folder).string());
  }

  /// The last number df prints, its figure under its heading.
  std::uint64_t df_figure(const Argv& arguments) {
    RunResult result = sandbox_.run_program("df", arguments);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::istringstream words(result.out);
    // Splits df's whole output into words; with one --output column and one file system, the last
    // word is the figure under the heading.
    std::vector<std::string> all{std::istream_iterator<std::string>(words), {}};
    return std::stoull(all.back());
  }
  /// What `folder` takes on the target: each file and folder in whole blocks of the disk.
  std::string kib_needed(const fs::path& folder) {
    // stat -f %S gives the block size of the file system holding sd.
    const std::uint64_t block =
        std::stoull(sandbox_.run_program("stat", {"-f", "-c", "%S", sd_.string()}).out);
    // Starts with one block for the game's folder itself.
    std::uint64_t bytes = block;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // Each folder takes one block and each file its size rounded up to whole blocks; with
      // 4096-byte blocks a 1 MiB file takes 256 blocks and a 5002-byte one takes 2.
      bytes += entry.is_directory() ? block : (entry.file_size() + block - 1) / block * block;
    }
    // The total is rounded up to whole KiB.
    return std::to_string((bytes + 1023) / 1024);
  }
  std::string kib_free() {
    // -B1 gives bytes, rounded down to whole KiB here.
    return std::to_string(df_figure({"-B1", "--output=avail", sd_.string()}) / 1024);
  }

  std::optional<LoopMount> disk_;
};

TEST_F(MigrateOntoASmallDisk, RefusesAFolderThatCannotFitAndMovesTheNext) {
  // One group, two folders: Big (20 MiB) is refused before anything is copied, Small moves.
  add_sized_game("big", internal_ / "Big", 20, "Big");
  add_sized_game("small", internal_ / "Small", 2, "Big");
  const auto big_tree = tree_of(internal_ / "Big");
  const std::string big_file = read_file(library_.games_dir() / "big.yml");
  const std::string database = read_file(library_.db_path());
  // The message is built before the move, so free space is that of the empty disk the program
  // checks against.
  const std::string refusal =
      "Not enough free space on sd for Big: " + kib_needed(internal_ / "Big") + " KB needed, " +
      kib_free() + " KB free";

  RunResult result = migrate("Big", "sd");
  EXPECT_EQ(result.exit_code, 1) << result.err;
  auto lines = result.lines();
  ASSERT_GE(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[1], event("error", refusal));
  // Big is refused before anything is copied, and Small, which shares Big's prefix and so its
  // group, is the next folder moved.
  EXPECT_EQ(lines[2], event("progress", "Copying Small \u2192 sd", 0));
  EXPECT_EQ(lines[lines.size() - 2], event("progress", "Removed old copy of Small", 100));
  EXPECT_EQ(lines.back(), event("error", "Migration completed with errors"));

  EXPECT_EQ(tree_of(internal_ / "Big"), big_tree);
  EXPECT_EQ(read_file(library_.games_dir() / "big.yml"), big_file);
  // The database file is compared byte for byte, so the refusal wrote nothing to it.
  EXPECT_EQ(read_file(library_.db_path()), database);
  EXPECT_FALSE(fs::exists(sd_ / "Big"));
  EXPECT_TRUE(fs::exists(sd_ / "Small/part-1"));
  EXPECT_FALSE(fs::exists(internal_ / "Small"));
}

TEST_F(MigrateOntoASmallDisk, AResumedMoveCountsWhatTheEarlierCopyLeft) {
  // 10 MiB fit on the empty disk; after 9 MiB of an earlier copy only about 3.6 MiB are free,
  // which is still enough for the last file.
  add_sized_game("Foo", internal_ / "Foo", 10, "Foo");
  // The script copies every file but part-9, then fails with exit 12, leaving 9 MiB of an
  // unfinished copy on the card.
  sandbox_.stand_in_script("rsync", "/usr/bin/rsync --exclude part-9 \"$@\"\nexit 12\n");
  ASSERT_EQ(migrate("Foo", "sd").exit_code, 1);
  ASSERT_FALSE(fs::exists(sd_ / "Foo/part-9"));
  ASSERT_TRUE(fs::exists(sd_ / "Foo/part-8"));

  sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync \"$@\"\n");
  RunResult result = migrate("Foo", "sd");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  // The space check counts the 9 MiB already on the card, so the second event is the copy, not a
  // refusal.
  EXPECT_EQ(result.lines().at(1), event("progress", "Copying Foo \u2192 sd", 0));
  EXPECT_TRUE(fs::exists(sd_ / "Foo/part-9"));
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
}

TEST(FixPermissions, GivesEveryExistingRootToTheUser) {
  Sandbox sandbox;
  fs::create_directories(sandbox.root() / "internal");
  // The usb root does not exist; only the existing internal root is expected to be chowned.
  RunResult saved = sandbox.run(
      {"volumes", "save"},
      Json::array({{{"id", "internal"}, {"root", (sandbox.root() / "internal").string()}},
                   {{"id", "usb"}, {"root", "/nowhere/usb/Games"}}})
          .dump());
  ASSERT_EQ(saved.exit_code, 0);
  // chown is replaced by a command that records its calls and changes nothing.
  sandbox.stand_in("chown", "");
  // The id script answers "-gn player" with the group name padded by spaces; the expected output
  // shows the padding trimmed.
  sandbox.stand_in_script("id",
                          "[[ \"$1 $2\" == \"-gn player\" ]] && echo ' players ' || exit 1\n");
  sandbox.set_env("MIGRATE_OWNER", "player");

  RunResult result = sandbox.run({"fix-permissions"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
  const std::string root = (sandbox.root() / "internal").string();
  EXPECT_EQ(result.err, "[tarnwick-storage] chown player:players " + root +
                            "\n[tarnwick-storage] Permissions fixed.\n");
  EXPECT_EQ(sandbox.calls("chown"), (std::vector<Argv>{{"-R", "player:players", root}}));

  // When id fails and MIGRATE_OWNER is blank, USER supplies the owner, and the group takes the
  // same name.
  sandbox.stand_in("id", "", 1);
  sandbox.set_env("MIGRATE_OWNER", "  ");
  sandbox.set_env("USER", "gamer");
  result = sandbox.run({"fix-permissions"});
  EXPECT_EQ(result.err_lines().at(0), "[tarnwick-storage] chown gamer:gamer " + root);
}

TEST(FixPermissions, NeverTakesTheSystemOrTheHomeFolder) {
  Sandbox sandbox;
  const fs::path games = sandbox.home() / "Games";
  fs::create_directories(games);
  sandbox.stand_in("chown", "");
  sandbox.set_env("MIGRATE_OWNER", "deck");
  sandbox.set_env("MIGRATE_GROUP", "deck");
  Json volumes = Json::array();
  // The list holds system folders, one with a trailing slash, the sandbox root, which holds the
  // home folder, and a games folder inside home; only the last is expected to be chowned.
  for (const std::string& root :
       std::vector<std::string>{"/", "/etc/", "/usr/share/games", "/lib64", "/var", "/run",
                                sandbox.root().string(), games.string()}) {
    volumes.push_back({{"id", "v" + std::to_string(volumes.size())}, {"root", root}});
  }
  ASSERT_EQ(sandbox.run({"volumes", "save"}, volumes.dump()).exit_code, 0);

  RunResult result = sandbox.run({"fix-permissions"});
  EXPECT_EQ(result.exit_code, 0);
  std::vector<std::string> expected;
  // Saved roots are cleaned: "/etc/" is kept as "/etc".
  for (const std::string& root : std::vector<std::string>{
           "/", "/etc", "/usr/share/games", "/lib64", "/var", "/run", sandbox.root().string()}) {
    // A root that does not exist on this machine produces no skip line, so only existing ones are
    // expected.
    if (fs::exists(root))
      expected.push_back("[tarnwick-storage] skipping " + root + ": not a game folder");
  }
  expected.push_back("[tarnwick-storage] chown deck:deck " + games.string());
  expected.push_back("[tarnwick-storage] Permissions fixed.");
  EXPECT_EQ(result.err_lines(), expected);
  EXPECT_EQ(sandbox.calls("chown"), (std::vector<Argv>{{"-R", "deck:deck", games.string()}}));
}

// A root written "<dir>/lnk/.." (by an older version, or by hand) is the link target's parent
// to chown: that folder is the one judged.
TEST(FixPermissions, JudgesTheFolderTheKernelWouldChange) {
  Sandbox sandbox;
  // The kernel resolves ".." after following the link, so "lnk/.." is /usr, the parent of the
  // link's target, not the sandbox root.
  fs::create_directory_symlink("/usr/lib", sandbox.root() / "lnk");  // "lnk/.." is /usr
  const std::string root = (sandbox.root() / "lnk/..").string();
  // The config file is written directly, under the key rootPath, so the root keeps its "lnk/.."
  // spelling instead of being cleaned by `volumes save`.
  sandbox.write_file(
      sandbox.config_dir() / "tarnwick-helper/volumes.json",
      Json{{"volumes", Json::array({{{"id", "games"}, {"rootPath", root}}})}}.dump());
  sandbox.stand_in("chown", "");
  RunResult result = sandbox.run({"fix-permissions"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err_lines().at(0),
            "[tarnwick-storage] skipping " + root + ": not a game folder");
  EXPECT_TRUE(sandbox.calls("chown").empty());
}

TEST(FixPermissions, FailedChownsAreReported) {
  Sandbox sandbox;
  const fs::path first = sandbox.root() / "a";
  const fs::path second = sandbox.root() / "b";
  fs::create_directories(first);
  fs::create_directories(second);
  sandbox.set_env("MIGRATE_OWNER", "deck");
  sandbox.set_env("MIGRATE_GROUP", "deck");
  ASSERT_EQ(sandbox
                .run({"volumes", "save"}, Json::array({{{"id", "a"}, {"root", first.string()}},
                                                       {{"id", "b"}, {"root", second.string()}}})
                                              .dump())
                .exit_code,
            0);
  // The chown script fails when its third argument, the folder, ends in /a; the run goes on to b
  // and counts one failure of two.
  sandbox.stand_in_script("chown", "[[ \"$3\" == */a ]] && exit 1; exit 0\n");
  RunResult result = sandbox.run({"fix-permissions"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err_lines(),
            (std::vector<std::string>{
                "[tarnwick-storage] chown deck:deck " + first.string(),
                "[tarnwick-storage] chown failed for " + first.string(),
                "[tarnwick-storage] chown deck:deck " + second.string(),
                "[tarnwick-storage] Permissions could not be fixed for 1 of 2 folders."}));

  // With PATH pointing at a folder that does not exist, chown cannot be started, and both folders
  // count as failed.
  sandbox.set_env("PATH", sandbox.bin_dir().string() + "-missing");  // chown cannot start
  result = sandbox.run({"fix-permissions"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err_lines().back(),
            "[tarnwick-storage] Permissions could not be fixed for 2 of 2 folders.");
}

}  // namespace
}  // namespace tarnwick::testing

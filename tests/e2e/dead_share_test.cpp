// A configured network share whose server went away: every call on it sleeps in the kernel for
// good. Each command still ends, reports the share as not responding, and leaves nothing
// running that keeps the user interface waiting.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/killed_run.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"
#include "support/stalling_share.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class DeadShare : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_FUSE();
    sandbox_.set_env("MIGRATE_OWNER", "root");
    sandbox_.set_env("MIGRATE_GROUP", "root");
    fs::create_directories(backing_.path() / "Games");
    auto mounted = StallingShare::mount(backing_.path(), sandbox_.root() / "nas");
    ASSERT_TRUE(mounted) << mounted.error();
    share_.emplace(std::move(*mounted));
    fs::create_directories(internal_);
    fs::create_directories(sd_);
    const Json volumes =
        Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}},
                     {{"id", "sd"}, {"kind", "local"}, {"root", sd_.string()}},
                     {{"id", "nas"},
                      {"kind", "nfs"},
                      {"mountPath", share_->mount_point().string()},
                      {"root", (share_->mount_point() / "Games").string()}}});
    ASSERT_EQ(sandbox_.run({"volumes", "save"}, volumes.dump()).exit_code, 0);
    add_game("foo", internal_ / "Foo");
    add_game("bar", share_->mount_point() / "Games/Bar");
    ASSERT_EQ(sandbox_.run({"sizes-refresh"}).exit_code, 0);
    before_stop();
    if (HasFatalFailure()) return;
    if (starts_dead()) share_->stop_answering();
    // A hang ends here instead of in the test's time limit; exit 137 tells it apart.
    sandbox_.set_launcher({"timeout", "-s", "KILL", "120"});
  }

  /// A command and the exit status it ends with.
  struct Case {
    Argv command;
    int exit_code;
  };

  /// Runs each command: it ends (the launcher's time limit would kill it) with its status, and,
  /// when `says_so`, standard error says the share is not responding.
  void expect_each_ends(const std::vector<Case>& cases, bool says_so) {
    for (const auto& [command, exit_code] : cases) {
      SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
      RunResult result = sandbox_.run(command);
      EXPECT_EQ(result.exit_code, exit_code) << result.err << result.out;
      if (says_so) {
        EXPECT_NE(result.err.find("nas is not responding"), std::string::npos) << result.err;
      }
    }
  }

  /// What a test sets up on the share while it still answers.
  virtual void before_stop() {}
  /// Whether the share stops answering before the test runs; else the test stops it.
  virtual bool starts_dead() const { return true; }

  void add_game(const std::string& slug, const fs::path& folder) {
    fs::create_directories(folder / "drive_c/Game");
    std::ofstream(folder / "drive_c/Game/game.exe") << "MZ" << std::string(5000, 'x');
    library_.add_game_with_file({.name = slug, .slug = slug, .runner = "wine", .configpath = slug},
                                (folder / "drive_c/Game/game.exe").string(), folder.string());
  }

  /// The command's one JSON line; standard error says the share is not responding.
  Json output_of(const Argv& command) {
    RunResult result = sandbox_.run(command);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return Json::parse(result.out, nullptr, false);
  }

  static const Json* storage(const Json& listing, const std::string& key) {
    for (const Json& location : listing.at("storages")) {
      if (location.at("key") == key) return &location;
    }
    return nullptr;
  }

  /// The listing's group that holds `folder`.
  static const Json* group_with(const Json& listing, const fs::path& folder) {
    for (const Json& group : listing.at("groups")) {
      for (const Json& dir : group.at("dirs")) {
        if (dir == folder.string()) return &group;
      }
    }
    return nullptr;
  }

  Sandbox sandbox_;
  TempFolder backing_{"dead-share-backing-"};
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
  std::optional<StallingShare> share_;  // last, so unmounted before the folders go
};

TEST_F(DeadShare, EveryCommandEndsAndSaysTheShareIsNotResponding) {
  expect_each_ends(
      {
          {{"volumes"}, 0},
          {{"volumes", "probe"}, 0},
          {{"list"}, 0},
          {{"storage-usage"}, 0},
          {{"sizes-refresh"}, 0},
          {{"remove", "--slug", "foo"}, 0},
          {{"migrate", "--group", "Foo", "--target", "sd"}, 0},
      },
      true);
  EXPECT_TRUE(fs::exists(sd_ / "Foo/drive_c/Game/game.exe"));
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
}

// Saving a list that keeps the dead share reports its state like any other command.
TEST_F(DeadShare, SavingTheVolumesAgainEndsAndSaysTheShareIsNotResponding) {
  const std::string saved = read_file(sandbox_.config_dir() / "tarnwick-helper/volumes.json");
  RunResult result = sandbox_.run({"volumes", "save"}, saved);
  ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
  EXPECT_NE(result.err.find("nas is not responding"), std::string::npos) << result.err;
  const Json report = Json::parse(result.out);
  ASSERT_EQ(report.at("volumes").size(), 3u) << report;
  EXPECT_EQ(report.at("volumes")[2].at("id"), "nas");
  EXPECT_EQ(report.at("volumes")[2].at("mounted"), false) << report;
}

TEST_F(DeadShare, IsReportedNotMountedWhileItsGamesKeepTheirCachedSizes) {
  Json volumes = output_of({"volumes"});
  bool seen = false;
  for (const Json& volume : volumes.at("volumes")) {
    if (volume.at("id") != "nas") continue;
    seen = true;
    EXPECT_EQ(volume.at("mounted"), false);
    EXPECT_EQ(volume.at("writable"), false);
  }
  EXPECT_TRUE(seen) << volumes.dump();

  Json listing = output_of({"list"});
  const Json* nas = storage(listing, "nas");
  ASSERT_NE(nas, nullptr) << listing.dump();
  EXPECT_EQ(nas->at("mounted"), false);
  EXPECT_EQ(nas->at("freeBytes"), nullptr);
  const Json* bar = group_with(listing, share_->mount_point() / "Games/Bar");
  ASSERT_NE(bar, nullptr) << listing.dump();
  EXPECT_TRUE(bar->at("sizeBytes").is_number()) << bar->dump();
}

TEST_F(DeadShare, WhatNeedsTheShareFailsNamingIt) {
  RunResult removal = sandbox_.run({"remove", "--slug", "bar", "--execute"});
  EXPECT_EQ(removal.exit_code, 2) << removal.out;
  EXPECT_EQ(Json::parse(removal.out).at("error"),
            "Refusing to remove: " + (share_->mount_point() / "Games/Bar").string() +
                " is on nas, which is not responding");

  RunResult from_share = sandbox_.run({"migrate", "--group", "Bar", "--target", "sd"});
  EXPECT_EQ(from_share.exit_code, 1);
  EXPECT_NE(
      from_share.out.find("Refusing to migrate " + (share_->mount_point() / "Games/Bar").string() +
                          ": nas is not responding"),
      std::string::npos)
      << from_share.out;

  RunResult to_share = sandbox_.run({"migrate", "--group", "Foo", "--target", "nas"});
  EXPECT_EQ(to_share.exit_code, 1);
  EXPECT_NE(to_share.out.find("Target volume 'nas' is not responding"), std::string::npos)
      << to_share.out;
  EXPECT_TRUE(fs::exists(internal_ / "Foo/drive_c/Game/game.exe"));
  EXPECT_TRUE(fs::exists(library_.games_dir() / "bar.yml"));
}

// An NFS mount nobody configured yet is offered by `volumes probe`; this machine has no NFS
// server, so findmnt's stand-in names the dead share's mount as one.
TEST_F(DeadShare, AShareNotConfiguredYetIsOfferedAsNotMounted) {
  const std::string mount = share_->mount_point().string();
  ASSERT_EQ(sandbox_
                .run({"volumes", "save"},
                     Json::array({{{"id", "internal"}, {"root", internal_.string()}}}).dump())
                .exit_code,
            0);
  sandbox_.stand_in(
      "findmnt",
      Json({{"filesystems",
             {{{"target", "/"},
               {"fstype", "ext4"},
               {"source", "/dev/vda"},
               {"children",
                {{{"target", mount}, {"fstype", "nfs4"}, {"source", "server:/export/games"}}}}}}}})
          .dump());
  RunResult result = sandbox_.run({"volumes", "probe"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const Json probe = Json::parse(result.out);
  ASSERT_EQ(probe.at("networkShares").size(), 1u) << result.out;
  const Json& offered = probe.at("networkShares")[0];
  EXPECT_EQ(offered.at("mounted"), false);
  EXPECT_EQ(offered.at("writable"), false);
  // Not configured, it has no id of the user's: the mount is named.
  EXPECT_NE(result.err.find(mount + " is not responding"), std::string::npos) << result.err;
}

/// The share reached otherwise than through its mount path as configured: a game kept on it
/// behind a link on the internal disk, a bind mount of it, a mount inside it, and its mount
/// path written with "//".
class DeadShareReachedOtherwise : public DeadShare {
 protected:
  void before_stop() override {
    const fs::path nas = share_->mount_point();
    fs::create_directories(nas / "Games/Linked");
    fs::create_directory_symlink(nas / "Games/Linked", internal_ / "Linked");
    add_game("linked", internal_ / "Linked");
    fs::create_directories(bound_);
    ASSERT_EQ(sandbox_.run_program("mount", {"--bind", nas.string(), bound_.string()}).exit_code,
              0);
    // A file system mounted inside the share, as NFSv4 mounts an export's submounts.
    fs::create_directories(nas / "Games/sub");
    ASSERT_EQ(sandbox_.run_program("mount", {"-t", "tmpfs", "tmpfs", (nas / "Games/sub").string()})
                  .exit_code,
              0);
    const std::string doubled = nas.parent_path().string() + "//" + nas.filename().string();
    const Json volumes = Json::array(
        {{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}},
         {{"id", "sd"}, {"kind", "local"}, {"root", sd_.string()}},
         {{"id", "nas"}, {"kind", "nfs"}, {"mountPath", doubled}, {"root", doubled + "/Games"}},
         {{"id", "bound"}, {"kind", "local"}, {"root", (bound_ / "Games").string()}}});
    ASSERT_EQ(sandbox_.run({"volumes", "save"}, volumes.dump()).exit_code, 0);
  }

  void TearDown() override {
    share_.reset();  // the mount inside goes with it; the bind mount once nothing waits on it
    (void)sandbox_.run_program("umount", {"-l", bound_.string()});
  }

  fs::path bound_ = sandbox_.root() / "bound";
};

TEST_F(DeadShareReachedOtherwise, EveryCommandEndsAndTheShareCanBeDropped) {
  expect_each_ends(
      {
          {{"volumes"}, 0},
          {{"volumes", "probe"}, 0},
          {{"volumes", "discover"}, 0},
          {{"list"}, 0},
          {{"storage-usage"}, 0},
          {{"sizes-refresh"}, 0},
          {{"remove", "--slug", "linked"}, 2},
          {{"remove", "--slug", "linked", "--execute"}, 2},
          {{"migrate", "--group", "Linked", "--target", "sd"}, 1},
      },
      false);
  EXPECT_TRUE(fs::is_symlink(internal_ / "Linked"));
  RunResult dropped = sandbox_.run(
      {"volumes", "save"},
      Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}}}).dump());
  EXPECT_EQ(dropped.exit_code, 0) << dropped.err;
}

/// The share answers when a command starts and stops in its middle.
class ShareStoppingMidway : public DeadShare {
 protected:
  bool starts_dead() const override { return false; }

  /// Moves the group with a big file in `folder` while rsync copies slowly, and stops the share
  /// once the copy is under way. The move ends on its own, naming the share, and the game
  /// stays whole where it was (looked at in `kept`, off the dead share), with Lutris pointing
  /// there.
  void expect_a_move_stopped_midway(const std::string& group, const std::string& target,
                                    const fs::path& folder, const fs::path& kept,
                                    const std::string& game_file) {
    std::ofstream(folder / "big.pak") << std::string(8 << 20, 'b');
    sandbox_.stand_in_script("rsync", "exec /usr/bin/rsync --bwlimit=1m \"$@\"\n");
    const KilledRun run =
        run_and_kill(sandbox_, {"migrate", "--group", group, "--target", target},
                     {.after_lines = 3, .instead = [&] { share_->stop_answering(); }});
    EXPECT_FALSE(run.killed);
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(Json::parse(run.lines[run.lines.size() - 2]).at("message"),
              "rsync failed for " + group + ": nas stopped responding");
    EXPECT_EQ(fs::file_size(kept / "big.pak"), 8u << 20);
    EXPECT_NE(read_file(library_.games_dir() / game_file).find(folder.string()), std::string::npos);
  }
};

// The share stops while rsync copies Bar off it; the writer lock is free for the share to be
// dropped afterwards.
TEST_F(ShareStoppingMidway, AMoveFromItEndsNamingItAndKeepsTheGame) {
  expect_a_move_stopped_midway("Bar", "sd", share_->mount_point() / "Games/Bar",
                               backing_.path() / "Games/Bar", "bar.yml");
  RunResult dropped = sandbox_.run(
      {"volumes", "save"},
      Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}}}).dump());
  EXPECT_EQ(dropped.exit_code, 0) << dropped.err;
}

// The share stops while rsync copies Foo onto it.
TEST_F(ShareStoppingMidway, AMoveOntoItEndsNamingItAndKeepsTheGame) {
  expect_a_move_stopped_midway("Foo", "nas", internal_ / "Foo", internal_ / "Foo", "foo.yml");
}

// The share's root answers (from a cache) while the game folder on it does not: every command
// still ends, the share counts as not responding, and it can be dropped.
TEST_F(ShareStoppingMidway, AGameFolderThatStopsWhileTheRootAnswersHoldsNoCommand) {
  share_->stop_answering_below("Games/Bar");
  // The first command to read the games finds the folder silent; the child left asleep on it
  // makes the share not responding to the next ones too, `volumes` included.
  expect_each_ends(
      {
          {{"list"}, 0},
          {{"volumes"}, 0},
          {{"storage-usage"}, 0},
          {{"sizes-refresh"}, 0},
          {{"remove", "--slug", "bar"}, 2},
          {{"remove", "--slug", "bar", "--execute"}, 2},
          {{"migrate", "--group", "Bar", "--target", "sd"}, 1},
          {{"migrate", "--group", "Foo", "--target", "nas"}, 1},
      },
      true);
  EXPECT_TRUE(fs::exists(backing_.path() / "Games/Bar/drive_c/Game/game.exe"));
  EXPECT_TRUE(fs::exists(internal_ / "Foo/drive_c/Game/game.exe"));
  RunResult dropped = sandbox_.run(
      {"volumes", "save"},
      Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}}}).dump());
  EXPECT_EQ(dropped.exit_code, 0) << dropped.err;
}

// The share stops deep inside Bar's folder, below what is asked before a command touches it
// (as a share dies a second after it answered): the removal's deletion and the move's walk give
// up on it within their limits, and the writer lock goes with the process.
TEST_F(ShareStoppingMidway, WorkInsideAGameFolderGivesUpOnAShareThatStops) {
  const fs::path data = share_->mount_point() / "Games/Bar/drive_c/Game/data";
  fs::create_directories(data);
  std::ofstream(data / "save.dat") << "save";
  share_->stop_answering_below("Games/Bar/drive_c/Game/data");

  RunResult moved = sandbox_.run({"migrate", "--group", "Bar", "--target", "sd"});
  EXPECT_EQ(moved.exit_code, 1) << moved.out << moved.err;
  EXPECT_NE(moved.out.find("Refusing to migrate Bar: nas stopped responding"), std::string::npos)
      << moved.out;

  RunResult removed = sandbox_.run({"remove", "--slug", "bar", "--execute"});
  EXPECT_EQ(removed.exit_code, 1) << removed.out << removed.err;
  const Json report = Json::parse(removed.out, nullptr, false);
  EXPECT_EQ(report.value("error", ""), "Failed to delete " +
                                           (share_->mount_point() / "Games/Bar").string() +
                                           ": nas stopped responding")
      << removed.out;
  EXPECT_TRUE(fs::exists(library_.games_dir() / "bar.yml"));
  RunResult dropped = sandbox_.run(
      {"volumes", "save"},
      Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}}}).dump());
  EXPECT_EQ(dropped.exit_code, 0) << dropped.err;
}

}  // namespace
}  // namespace tarnwick::testing

#include "removal/removal_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "removal/removal_report.h"
#include "support/json_fields.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::removal {
namespace {

namespace fs = std::filesystem;

/// Storage under a sandbox: roots "internal" (<root>/games) and "sd" (<root>/sd/Games,
/// mounted at <root>/sd, which mountpoint reports as mounted unless told otherwise).
class RemovalPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME points into the sandbox, so the home-folder rule judges a sandbox folder.
    env_.set("HOME", (sandbox_.root() / "home/player").string());
    env_.prepend_path(sandbox_.bin_dir());
    // A test that stands mountpoint in again with 32, as two tests below do, gets the sd card
    // judged unmounted.
    sandbox_.stand_in("mountpoint", "");
    // The roots and the home folder exist, so a root is missing only when a test removes it.
    for (const char* folder : {"games", "sd/Games", "home/player"})
      fs::create_directories(path(folder));
  }

  std::string path(const std::string& relative) const {
    return (sandbox_.root() / relative).string();
  }

  /// A Wine game whose folders exist, where they lie in the sandbox.
  RemovalCandidate game(const std::string& slug, std::optional<std::string> prefix,
                        std::optional<std::string> install = std::nullopt) {
    // Only folders inside the sandbox are created, and errors are ignored, so unusual paths such
    // as '/' still give a candidate.
    for (const auto& folder : {prefix, install}) {
      std::error_code ignored;
      if (folder && folder->starts_with(sandbox_.root().string()))
        fs::create_directories(*folder, ignored);
    }
    // Ids count from 1 in each test: foo in the first test is made first, hence "id=1" in its
    // database item.
    return {.id = ++next_id_,
            .slug = slug,
            .name = slug,
            .runner = "wine",
            .prefix = std::move(prefix),
            .install_dir = std::move(install)};
  }

  /// The plan without launchers or Steam's part.
  RemovalPlan planned(const std::string& slug, const std::vector<RemovalCandidate>& inventory,
                      std::optional<StartedRemoval> started = std::nullopt) {
    // A failed lookup records a test failure and returns an empty plan, so the test goes on
    // without crashing.
    auto game = find_game_to_remove(slug, inventory, std::move(started));
    EXPECT_TRUE(game) << (game ? "" : game.error().message());
    if (!game) return RemovalPlan{};
    // A fresh FolderSafety on each call, so edits to roots_ and mounts_ made before planning take
    // effect.
    return plan_removal(*game, inventory, storage::FolderSafety(roots_, mounts_));
  }

  /// The refusal of a blocked plan.
  static RemovalRefusal refused(const std::string& message) {
    return {core::ExitStatus::refused, message};
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
  // The sd root lies below its mount path <root>/sd; internal has no mount path.
  storage::StorageRoots roots_{{"internal", path("games")}, {"sd", path("sd/Games")}};
  storage::MountPaths mounts_{{"sd", path("sd")}};
  std::int64_t next_id_ = 0;
};

// A game whose folders no other game touches is planned whole, and the dry-run report mirrors the
// plan.
TEST_F(RemovalPlanTest, AGameOfItsOwnIsPlannedWhole) {
  std::ofstream(path("games/foo.yml")) << "game: {}\n";
  RemovalCandidate foo = game("foo", path("games/Foo"), path("sd/Games/Foo"));
  foo.yaml_path = path("games/foo.yml");
  // games/Other neither equals, holds nor lies inside foo's folders, so other keeps nothing.
  const RemovalPlan plan = planned("foo", {game("other", path("games/Other")), foo});
  EXPECT_TRUE(plan.blocked.empty());
  EXPECT_EQ(plan.refusal, std::nullopt);
  EXPECT_EQ(plan.would_delete, (std::vector<DeleteItem>{
                                   {path("games/Foo"), DeleteKind::prefix},
                                   {path("sd/Games/Foo"), DeleteKind::install},
                                   {path("games/foo.yml"), DeleteKind::yaml},
                                   {"lutris:pga.db games id=1 slug=foo", DeleteKind::lutris_db}}));
  using core::Json;
  // A dry run reports nothing deleted, one note asking for --execute, and the install folder under
  // installDirs.
  testing::expect_fields(
      to_json(Removal{.mode = RemovalMode::dry_run, .plan = plan}),
      {{"blocked", Json::array()},
       {"deleted", Json::array()},
       {"error", nullptr},
       {"installDirs", Json::array({path("sd/Games/Foo")})},
       {"keepers", Json::array()},
       {"lutrisId", 1},
       {"name", "foo"},
       {"notes", Json::array({"Dry-run only: pass --execute to delete"})},
       {"ok", true},
       {"prefix", path("games/Foo")},
       {"shortcutAppid", nullptr},
       {"slug", "foo"},
       {"steamCefAvailable", false},
       {"steamCleanupVia", nullptr},
       {"steamRunning", false},
       {"wouldDelete",
        Json::array({{{"kind", "prefix"}, {"path", path("games/Foo")}},
                     {{"kind", "install"}, {"path", path("sd/Games/Foo")}},
                     {{"kind", "yaml"}, {"path", path("games/foo.yml")}},
                     {{"kind", "lutris-db"}, {"path", "lutris:pga.db games id=1 slug=foo"}}})},
       {"yamlPath", path("games/foo.yml")}},
      "report");
}

TEST_F(RemovalPlanTest, EveryUnsafeFolderIsBlocked) {
  fs::create_directories(path("games/real"));
  // games/link leads to the home folder, so a prefix spelled through it is refused though it lies
  // under a root.
  fs::create_directory_symlink(path("home/player"), path("games/link"));
  // A root nested in internal and a mount path inside it: neither folder may itself be deleted.
  roots_.emplace_back("inner", path("games/inner"));
  mounts_.emplace("usb", path("games/usb-mount"));
  struct Case {
    std::string prefix;
    std::string blocked_path;
    std::string reason;
  };
  const Case cases[] = {
      {path("games/Windows PC/Foo"), path("games/Windows PC/Foo"), "Windows PC path"},
      {path("elsewhere/Foo"), path("elsewhere/Foo"), "outside allowed roots"},
      {path("games"), path("games"), "outside allowed roots"},              // a root itself
      {path("games/inner"), path("games/inner"), "outside allowed roots"},  // a root inside a root
      {path("games/usb-mount/x/.."), path("games/usb-mount"), "outside allowed roots"},
      {path("games/link/Foo"), path("games/link/Foo"), "outside allowed roots"},  // leads home
      {"/", "", "outside allowed roots"},
  };
  for (const auto& [prefix, blocked_path, reason] : cases) {
    const RemovalPlan plan = planned("foo", {game("foo", prefix)});
    EXPECT_TRUE(plan.refusal) << prefix;
    ASSERT_EQ(plan.blocked.size(), 1u) << prefix;
    EXPECT_EQ(plan.blocked[0].path, blocked_path);
    EXPECT_EQ(plan.blocked[0].reason, core::Error(reason)) << prefix;
    // A block of neither not_mounted nor shared kind gives the plain refusal of path and reason.
    EXPECT_EQ(plan.refusal, refused("Refusing to remove: " + blocked_path + " (" + reason + ")"));
    // With the prefix blocked and no game file, only the database rows remain.
    EXPECT_EQ(plan.would_delete.size(), 1u) << "only the database rows";
    // Recomputing the refusal with no dead mounts gives the one the plan holds.
    EXPECT_EQ(removal_refusal(plan, {}), plan.refusal);
  }
}

// Even with home as a root, the player's home folder is refused with or without a trailing slash,
// while a folder below it is allowed.
TEST_F(RemovalPlanTest, TheHomeFolderAndItsParentsAreNeverGameFolders) {
  roots_ = {{"home", path("home")}};
  for (const std::string& prefix : {path("home/player"), path("home/player/")}) {
    const RemovalPlan plan = planned("foo", {game("foo", prefix)});
    ASSERT_EQ(plan.blocked.size(), 1u) << prefix;
    EXPECT_EQ(plan.blocked[0].reason, core::Error("outside allowed roots"));
  }
  EXPECT_EQ(planned("foo", {game("foo", path("home/player/Games/Foo"))}).refusal, std::nullopt);
}

TEST_F(RemovalPlanTest, SharedFoldersNameTheirKeepers) {
  // zed and both abe rows use foo's folder spelled in other ways; each row counts as another game.
  const RemovalPlan plan =
      planned("foo", {game("zed", path("games/Shared")), game("foo", path("games/Shared/")),
                      game("abe", path("games/./Shared")), game("abe", path("games/Shared"))});
  EXPECT_TRUE(plan.refusal);
  ASSERT_EQ(plan.blocked.size(), 1u);
  EXPECT_EQ(plan.blocked[0].reason, core::Error(core::ErrorKind::shared, "shared prefix"));
  // A block's keepers keep inventory order and repeats; plan.keepers is sorted and without
  // repeats.
  EXPECT_EQ(plan.blocked[0].keepers, (std::vector<std::string>{"zed", "abe", "abe"}));
  EXPECT_EQ(plan.keepers, (std::vector<std::string>{"abe", "zed"}));
  EXPECT_EQ(
      plan.refusal,
      refused(
          "Refusing to remove: wine prefix or install folder is shared with other Lutris games. " +
          path("games/Shared") + " (zed, abe, abe)"));
}

TEST_F(RemovalPlanTest, AnUnmountedCardWinsOverSharing) {
  sandbox_.stand_in("mountpoint", "", 32);
  const RemovalPlan plan = planned("foo", {game("foo", path("games/Shared"), path("sd/Games/Foo")),
                                           game("bar", path("games/Shared"))});
  // blocked[0] is the shared prefix from check_folder; check_presence then adds the install folder
  // on the unmounted card.
  ASSERT_EQ(plan.blocked.size(), 2u);
  EXPECT_EQ(plan.blocked[1].reason,
            core::Error(core::ErrorKind::not_mounted, "sd not mounted at " + path("sd")));
  // A not_mounted block decides the message even though a shared block comes first.
  EXPECT_EQ(plan.refusal,
            refused("Refusing to remove: storage mount unavailable. Remount and retry. " +
                    path("sd/Games/Foo") + " (sd not mounted at " + path("sd") + ")"));
  // mountpoint is asked once, quietly, and only about the sd mount path.
  EXPECT_EQ(sandbox_.calls("mountpoint"), (std::vector<testing::Argv>{{"-q", path("sd")}}));
}

// Every volume with a mount path gets the mount rule, whatever its id: `volumes discover`
// proposes ids such as "sd_2" and "usb".
TEST_F(RemovalPlanTest, EveryVolumeWithAMountPathMustBeMounted) {
  sandbox_.stand_in("mountpoint", "", 32);
  // The roots and mounts added by each key stay for the next one.
  for (const std::string key : {"sd_2", "usb"}) {
    SCOPED_TRACE(key);
    roots_.emplace_back(key, path(key + "/Games"));
    mounts_.emplace(key, path(key));
    const RemovalPlan plan = planned("foo", {game("foo", path(key + "/Games/Foo"))});
    ASSERT_EQ(plan.blocked.size(), 1u);
    EXPECT_EQ(plan.blocked[0].reason,
              core::Error(core::ErrorKind::not_mounted, key + " not mounted at " + path(key)));
  }
  // Although mountpoint answers unmounted and local has a mount path, the test expects a volume
  // keyed "local" to plan without refusal.
  roots_.emplace_back("local", path("local/Games"));
  mounts_.emplace("local", path("local"));
  EXPECT_EQ(planned("foo", {game("foo", path("local/Games/Foo"))}).refusal, std::nullopt)
      << "the internal storage is always there";
}

TEST_F(RemovalPlanTest, UnknownSlugsAndTheSteamRefusal) {
  const std::vector<RemovalCandidate> inventory = {game("foo", path("games/Foo"))};
  // The slug match is exact: case and spaces count.
  for (const char* slug : {"Foo", " foo", "bar"}) {
    auto found = find_game_to_remove(slug, inventory, std::nullopt);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(),
              "No installed Lutris wine game with slug '" + std::string(slug) + "'");
  }
  RemovalPlan plan = planned("foo", inventory);
  plan.steam.running = true;
  // A running Steam alone refuses nothing while no shortcut app id is set.
  EXPECT_EQ(removal_refusal(plan, {}), std::nullopt) << "no shortcut, nothing for Steam to do";
  plan.steam.shortcut_appid = 3000000000u;
  // A shortcut with Steam running but no debug port refuses with steam_unreachable; once the port
  // is there, nothing refuses.
  EXPECT_EQ(removal_refusal(plan, {})->status, core::ExitStatus::steam_unreachable);
  plan.steam.cef_available = true;
  EXPECT_EQ(removal_refusal(plan, {}), std::nullopt);
}

// Lutris users install several games into one Wine prefix (a launcher's prefix holding other
// games under drive_c), and games of other runners use folders too: none of them may lose a
// folder to the removal of another game.
TEST_F(RemovalPlanTest, FoldersOtherGamesUseInAnyWayAreKept) {
  // The launcher's prefix holds an inner game folder, and Linked is a link to the launcher's
  // prefix.
  fs::create_directories(path("games/Launcher/drive_c/Games/Inner"));
  fs::create_directory_symlink(path("games/Launcher"), path("games/Linked"));
  fs::create_directories(path("home/player/bin"));
  struct Case {
    std::string name;
    RemovalCandidate other;
    bool kept;
  };
  // A game of another runner, known only by its directory and exe.
  auto other_runner = [&](std::string directory, std::string exe) {
    RemovalCandidate other = game("native", std::nullopt);
    other.runner = "linux";
    other.directory = std::move(directory);
    other.exe = std::move(exe);
    return other;
  };
  // `kept` says whether the other game blocks removing the launcher's prefix games/Launcher.
  const Case cases[] = {
      {"its prefix is the other's install folder",
       game("other", path("games/Other"), path("games/Launcher")), true},
      {"its prefix holds the other's prefix",
       game("other", path("games/Launcher/drive_c/Games/Inner")), true},
      {"the other's prefix is a link to it", game("other", path("games/Linked")), true},
      {"another row with the same slug", game("launcher", path("games/Launcher")), true},
      {"another runner's folder inside it",
       other_runner(path("games/Launcher/drive_c/Games/Inner"), ""), true},
      {"another runner's exe inside it",
       other_runner("", path("games/Launcher/drive_c/Games/Inner/run.sh")), true},
      {"an exe in the home folder holds it, but is no game folder",
       other_runner("", path("home/player/start.sh")), false},
      {"a folder of its own name elsewhere", game("other", path("games/Launcher2")), false},
  };
  for (const auto& [name, other, kept] : cases) {
    SCOPED_TRACE(name);
    // The first launcher row is found, so a second row with that slug counts as another game.
    const RemovalPlan plan = planned("launcher", {game("launcher", path("games/Launcher")), other});
    EXPECT_EQ(plan.refusal.has_value(), kept);
    if (!kept) continue;
    ASSERT_EQ(plan.blocked.size(), 1u);
    EXPECT_EQ(plan.blocked[0].reason, core::Error(core::ErrorKind::shared, "shared prefix"));
    // The keeper is named by the other row's slug.
    EXPECT_EQ(plan.keepers, std::vector<std::string>{other.slug});
    EXPECT_EQ(plan.would_delete.size(), 1u) << "only the database rows";
  }
  // The other way round: a game installed inside the launcher's prefix keeps nothing from it,
  // but its own folder inside the shared prefix is the launcher's too.
  const RemovalPlan inner =
      planned("inner", {game("launcher", path("games/Launcher")),
                        game("inner", path("games/Launcher/drive_c/Games/Inner"))});
  ASSERT_EQ(inner.blocked.size(), 1u);
  EXPECT_EQ(inner.keepers, std::vector<std::string>{"launcher"});
}

// A prefix kept on another disk behind a link is removed as the link: nothing behind it goes.
TEST_F(RemovalPlanTest, APrefixThatIsALinkIsJudgedWhereTheLinkStands) {
  // games/Foo is a link to a folder outside every root; judged where the link stands, it is
  // allowed and listed at the link's path.
  fs::create_directories(path("elsewhere/Foo"));
  fs::create_directory_symlink(path("elsewhere/Foo"), path("games/Foo"));
  const RemovalPlan plan = planned("foo", {game("foo", path("games/Foo"))});
  EXPECT_EQ(plan.refusal, std::nullopt);
  EXPECT_EQ(plan.would_delete.front(), (DeleteItem{path("games/Foo"), DeleteKind::prefix}));
}

// A folder deleted by hand below a root that is there is already gone and blocks nothing; one
// below a missing root (a card out) may be out of reach, and the dry run already shows the
// refusal the execution meets. A folder a cut-short run of the same removal had deleted is no
// missing folder either.
TEST_F(RemovalPlanTest, AMissingFolderBlocksOnlyWhenItsRootIsMissingToo) {
  RemovalCandidate foo = game("foo", path("games/Foo"));
  // The prefix is gone but its root is there: it counts as deleted by hand, blocks nothing and
  // stays listed.
  fs::remove(path("games/Foo"));
  RemovalPlan plan = planned("foo", {foo});
  EXPECT_EQ(plan.refusal, std::nullopt);
  EXPECT_EQ(plan.would_delete.front(), (DeleteItem{path("games/Foo"), DeleteKind::prefix}));

  // With the root gone as well, the folder blocks with a "path not found" naming the storage key
  // internal.
  fs::remove(path("games"));
  plan = planned("foo", {foo});
  ASSERT_EQ(plan.blocked.size(), 1u);
  EXPECT_EQ(plan.refusal, refused("Refusing to remove: " + path("games/Foo") +
                                  " (path not found (is the internal mount live?))"));
  // A cut-short run that had reached games/Foo lifts that block, and the plan carries its record.
  const StartedRemoval started{.game = foo, .reached = {path("games/Foo")}};
  const RemovalPlan resumed = planned("foo", {foo}, started);
  EXPECT_EQ(resumed.refusal, std::nullopt);
  EXPECT_EQ(resumed.started, started);
}

// The refusal is worded by what blocks the folder, whatever words a volume's id holds.
TEST_F(RemovalPlanTest, TheRefusalFollowsTheKindOfBlockNotItsWords) {
  // The volume id holds the words "shared" and "not mounted", yet the block is a plain failure, so
  // the plain refusal is worded.
  roots_ = {{"shared not mounted", path("games")}};
  RemovalCandidate foo = game("foo", path("games/Foo"));
  fs::remove_all(path("games"));
  const RemovalPlan plan = planned("foo", {foo});
  ASSERT_EQ(plan.blocked.size(), 1u);
  EXPECT_EQ(plan.blocked[0].reason.kind(), core::ErrorKind::failed);
  EXPECT_EQ(plan.refusal, refused("Refusing to remove: " + path("games/Foo") +
                                  " (path not found (is the shared not mounted mount live?))"));
}

}  // namespace
}  // namespace tarnwick::removal

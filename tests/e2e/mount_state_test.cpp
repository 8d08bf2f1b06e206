// What the commands believe about a volume that is gone: a card pulled out with its folder
// left behind, a share whose server hangs, roots whose names share a prefix.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/loop_mount.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Builds a volume entry of kind "local" with no "mount" key, in the JSON shape that `volumes save`
// reads from its standard input.
Json local_volume(const std::string& id, const fs::path& root) {
  return {{"id", id}, {"kind", "local"}, {"root", root.string()}};
}

// Returns the first entry of the listing's "storages" array whose "key" equals `key`. When none
// matches, it records a non-fatal failure that prints the whole listing and returns a null Json,
// so the test goes on and its own checks on that entry fail as well.
Json storage_named(const Json& listing, const std::string& key) {
  for (const Json& storage : listing["storages"]) {
    if (storage["key"] == key) return storage;
  }
  ADD_FAILURE() << "no storage " << key << " in " << listing.dump();
  return Json();
}

// The members are initialised in declaration order, so `sandbox_` must stay first: `internal_`,
// `sd_` and `library_` are all built from it. The two game folders are only paths until a test
// creates them.
class MountState : public ::testing::Test {
 protected:
  // ASSERT inside a void helper only returns from the helper, so a failed save is reported but the
  // calling test keeps running.
  void save(const Json& volumes) {
    RunResult saved = sandbox_.run({"volumes", "save"}, volumes.dump());
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  /// A Wine game whose prefix is `folder`, with one small file.
  void add_game(const std::string& slug, const fs::path& folder) {
    fs::create_directories(folder);
    // The file is "MZ" followed by 3000 filler bytes, 3002 bytes in all.
    std::ofstream(folder / "game.exe") << "MZ" << std::string(3000, 'x');
    // The slug doubles as the name and the configpath, and the folder is registered as the game's
    // wine prefix.
    library_.add_game_with_file({.name = slug, .slug = slug, .runner = "wine", .configpath = slug},
                                (folder / "game.exe").string(), folder.string());
  }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
};

TEST_F(MountState, PulledOutCardIsNotMountedNotWritableAndNoTarget) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  // The card is a real loop-mounted filesystem, so unmounting it later leaves only the empty mount
  // folder on the sandbox's own disk.
  auto card = LoopMount::create(sandbox_.root() / "card");
  ASSERT_TRUE(card) << card.error();
  const fs::path card_games = card->mount_point() / "Games";
  fs::create_directories(card_games);
  fs::create_directories(internal_);
  fs::create_directories(sd_);
  add_game("Foo", internal_ / "Foo");
  const Json card_volume = {{"id", "card"},
                            {"kind", "sd"},
                            {"root", card_games.string()},
                            {"mount", card->mount_point().string()}};
  // The card is the second entry, which is why the checks below read `["volumes"][1]`.
  save(Json::array({local_volume("internal", internal_), card_volume}));

  Json mounted = sandbox_.run_json({"volumes", "list"});
  EXPECT_EQ(mounted["volumes"][1]["mounted"], true);
  EXPECT_EQ(mounted["volumes"][1]["writable"], true);
  EXPECT_EQ(mounted["migrationAvailable"], true);

  // Once the card is unmounted its folder still exists, which is the case these checks cover: a
  // directory that is present must not be taken as a mounted volume.
  card->unmount();
  ASSERT_TRUE(fs::is_directory(card->mount_point())) << "the empty mount folder stays";
  Json pulled = sandbox_.run_json({"volumes", "list"});
  EXPECT_EQ(pulled["volumes"][1]["mounted"], false);
  EXPECT_EQ(pulled["volumes"][1]["writable"], false);
  // With the card out only the internal volume can be used, so there is nothing to migrate
  // between.
  EXPECT_EQ(pulled["migrationUnavailableReason"], "Only one storage location configured");

  Json listed = sandbox_.run_json({"list"});
  EXPECT_EQ(storage_named(listed, "card")["mounted"], false);
  // A volume that is not mounted reports no size at all, rather than the size of the disk beneath
  // its empty folder.
  EXPECT_EQ(storage_named(listed, "card")["totalBytes"], nullptr);
  EXPECT_EQ(listed["migrationAvailable"], false);

  // With two other volumes migration is available, but not onto the missing card.
  save(Json::array({local_volume("internal", internal_), local_volume("sd", sd_), card_volume}));
  // Three volumes are saved now, so migration as a whole is available. The target is refused
  // before any copying starts, with exit code 1 and a single error line whose percent is null.
  RunResult moved = sandbox_.run({"migrate", "--group", "Foo", "--target", "card"});
  EXPECT_EQ(moved.exit_code, 1);
  EXPECT_EQ(moved.lines(), (std::vector<Json>{{{"message", "Target volume 'card' is not available"},
                                               {"percent", nullptr},
                                               {"type", "error"}}}));
  // If the card folder is empty, nothing was copied onto the disk under the unmounted card.
  EXPECT_TRUE(fs::is_empty(card->mount_point())) << "nothing lands on the system disk";
  EXPECT_TRUE(fs::exists(internal_ / "Foo/game.exe"));
}

TEST_F(MountState, HangingProbesGiveUpAndLeaveTheVolumeOut) {
  fs::create_directories(internal_);
  fs::create_directories(sandbox_.root() / "nas/games");
  save(Json::array({local_volume("internal", internal_),
                    {{"id", "nas"},
                     {"kind", "nfs"},
                     {"root", (sandbox_.root() / "nas/games").string()},
                     {"mount", (sandbox_.root() / "nas").string()}}}));
  // A hard-mounted share whose server is gone: both tools block until killed.
  sandbox_.stand_in_script("mountpoint", "exec sleep 600\n");
  // Both replacement scripts sleep for 600 seconds, so the listing can only finish because the
  // program stops waiting for each tool. The failed mount probe leaves nas marked as not mounted.
  sandbox_.stand_in_script("df", "exec sleep 600\n");

  Json listed = sandbox_.run_json({"list"});
  const Json nas = storage_named(listed, "nas");
  EXPECT_EQ(nas["mounted"], false);
  EXPECT_EQ(nas["freeBytes"], nullptr);
  const Json internal = storage_named(listed, "internal");
  EXPECT_EQ(internal["mounted"], true);
  // Internal counts as mounted even though df did not answer in time, so only its size fields are
  // null.
  EXPECT_EQ(internal["totalBytes"], nullptr) << "df gave up";
  // A single df call means the nas volume, judged unmounted, was never passed to df.
  EXPECT_EQ(sandbox_.calls("df").size(), 1u) << "df runs for mounted volumes only";
}

// Games is a character prefix of Games2, so a match on string prefixes would place Foo under
// internal as well. The single group with location games2 shows that roots are matched by whole
// path components.
TEST_F(MountState, RootsWithACommonPrefixKeepTheirGamesApart) {
  const fs::path games2 = sandbox_.root() / "internal/Games2";
  fs::create_directories(internal_);
  fs::create_directories(games2);
  fs::create_directories(sd_);
  add_game("Foo", games2 / "Foo");
  save(Json::array({local_volume("internal", internal_), local_volume("games2", games2),
                    local_volume("sd", sd_)}));

  Json listed = sandbox_.run_json({"list"});
  ASSERT_EQ(listed["groups"].size(), 1u);
  EXPECT_EQ(listed["groups"][0]["dirs"], Json::array({(games2 / "Foo").string()}));
  EXPECT_EQ(listed["groups"][0]["location"], "games2");

  // The migration must take the folder from games2, its true root, to sd, leaving no copy behind.
  RunResult moved = sandbox_.run({"migrate", "--group", "Foo", "--target", "sd"});
  ASSERT_EQ(moved.exit_code, 0) << moved.out << moved.err;
  EXPECT_TRUE(fs::exists(sd_ / "Foo/game.exe"));
  EXPECT_FALSE(fs::exists(games2 / "Foo"));
}

// Bar lies under both roots. The group is placed on the deepest root that contains it, inner, and
// its dir is the game folder rather than the inner root itself.
TEST_F(MountState, NestedRootsGiveTheGameFolderNotTheInnerRoot) {
  const fs::path outer = sandbox_.root() / "x";
  const fs::path inner = outer / "games";
  fs::create_directories(inner);
  fs::create_directories(sd_);
  add_game("Bar", inner / "Bar");
  save(Json::array(
      {local_volume("outer", outer), local_volume("inner", inner), local_volume("sd", sd_)}));

  Json listed = sandbox_.run_json({"list"});
  ASSERT_EQ(listed["groups"].size(), 1u);
  EXPECT_EQ(listed["groups"][0]["dirs"], Json::array({(inner / "Bar").string()}));
  EXPECT_EQ(listed["groups"][0]["location"], "inner");
}

}  // namespace
}  // namespace tarnwick::testing

/*
 * Checks the storage listing at two levels. The first tests cover parse_df_figures turning df
 * output into byte figures, the helpers that pull roots and mount paths out of a listing, and the
 * JSON of one location. The rest run build_storage_listing end to end over volumes saved into a
 * sandbox, with either a scripted df placed in the sandbox or the system's own. The fixture saves
 * a volumes array first, then builds from that same configuration folder with a fresh
 * VolumeHealth, so each listing reflects only what that test saved.
 */
#include "storage/storage_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/json_fields.h"
#include "support/loop_mount.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::storage {
namespace {

TEST(StorageListingTest, DfFigures) {
  struct Case {
    std::string output;
    std::optional<std::int64_t> total, used, free;
  };
  // Each figure is df's count times 1024, read field by field. "abc" leaves only used null, and a
  // leading "+" or "-" is taken as a sign, so "-3" gives -3072. Fewer than four fields leave all
  // three null, and "+-1" is no number. The last case's output is rejected whole, although its
  // first two figures read.
  const Case cases[] = {
      {"Filesystem 1024-blocks Used Available Capacity Mounted on\n"
       "/dev/vda 263174212 180000000 70000000 73% /\n",
       263174212LL * 1024, 180000000LL * 1024, 70000000LL * 1024},
      {"fs 100 abc 50 50% /x", 102400, std::nullopt, 51200},
      {"fs +2 -3 4", 2048, -3072, 4096},
      {"fs 100 50", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"fs 9223372036854775807 1 1", std::nullopt, 1024, 1024},  // overflow after scaling
      {"fs +-1 1 1", std::nullopt, 1024, 1024},
      {"fs 1 1 1\xFF", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& [output, total, used, free] : cases) {
    FilesystemFigures figures = parse_df_figures(output);
    EXPECT_EQ(figures.total_bytes, total) << output;
    EXPECT_EQ(figures.used_bytes, used) << output;
    EXPECT_EQ(figures.free_bytes, free) << output;
  }
}

TEST(StorageListingTest, RootsAndMountPathsSkipEmptyPaths) {
  StorageListing listing;
  // Appends a location whose label equals its key; the key "b" is added twice, first with an empty
  // root.
  auto add = [&](std::string id, std::string root, std::optional<std::string> mount) {
    StorageLocation location;
    location.entry = VolumeEntry{.id = id, .label = id, .root_path = root, .mount_path = mount};
    listing.storages.push_back(location);
  };
  add("a", "/a", std::nullopt);
  add("b", "", "/mnt/b");
  add("c", "/c", "");
  add("b", "/b2", "/mnt/b2");

  // Entries with an empty root are left out and the rest keep listing order, so the later "b"
  // comes after "c".
  auto roots = storage_roots(listing);
  std::vector<std::pair<std::string, std::string>> expected_roots{
      {"a", "/a"}, {"c", "/c"}, {"b", "/b2"}};
  EXPECT_EQ(roots, expected_roots);
  // Only "b" is expected, with the later entry's "/mnt/b2": "a" has no mount and "c"'s mount is
  // empty.
  std::map<std::string, std::string> expected_mounts{{"b", "/mnt/b2"}};
  EXPECT_EQ(storage_mount_paths(listing), expected_mounts);
}

TEST(StorageListingTest, LocationJson) {
  StorageLocation location;
  location.entry = VolumeEntry{.id = "sd",
                               .label = "SD card",
                               .kind = "sd",
                               .root_path = "/mnt/sd/games",
                               .mount_path = "/mnt/sd",
                               .enabled = false};
  location.mounted = true;
  location.figures = {.total_bytes = 2048, .used_bytes = std::nullopt, .free_bytes = 1024};
  // In the JSON the id is named "key" and root_path "path", and absent game bytes and used bytes
  // come out as null rather than being left out.
  testing::expect_fields(
      to_json(location),
      core::Json::parse(
          R"({"enabled":false,"freeBytes":1024,"gameUsedBytes":null,"key":"sd","kind":"sd",)"
          R"("label":"SD card","mountPath":"/mnt/sd","mounted":true,"path":"/mnt/sd/games",)"
          R"("totalBytes":2048,"usedBytes":null})"),
      "location");
}

}  // namespace
}  // namespace tarnwick::storage

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

/// Volumes saved into a sandbox's configuration folder, with the sandbox's stand-ins first on
/// this process's PATH while the test runs.
class BuildStorageListingTest : public ::testing::Test {
 protected:
  // With the sandbox's bin folder first on PATH, a tool the sandbox scripts is found before the
  // system's; without one, the real tool runs.
  void SetUp() override { env_.prepend_path(sandbox_.bin_dir()); }

  std::string config_dir() const { return (sandbox_.config_dir() / "tarnwick-helper").string(); }
  std::string path(const std::string& relative) const {
    return (sandbox_.root() / relative).string();
  }
  // Saving must succeed, since build_storage_listing reads the volumes back from config_dir().
  StorageListing listing_of(const Json& volumes, const GameBytesMap& game_bytes = {}) {
    EXPECT_TRUE(save_volumes(config_dir(), volumes));
    VolumeHealth health;
    return build_storage_listing(health, config_dir(), game_bytes);
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
};

TEST_F(BuildStorageListingTest, MountedVolumesGetRealDfFigures) {
  fs::create_directories(path("internal/games"));
  // "later"'s root does not exist yet but its parent does, so it still counts as mounted. The nfs
  // "nas" has a mount path that is no folder. Only "nas" has an entry in the game-bytes map.
  StorageListing listing = listing_of(
      Json::array({
          {{"id", "internal"}, {"kind", "local"}, {"root", path("internal/games")}},
          {{"id", "later"}, {"kind", "local"}, {"root", path("internal/not-yet")}},
          {{"id", "nas"}, {"kind", "nfs"}, {"root", "/nowhere/games"}, {"mount", "/nowhere"}},
      }),
      {{"nas", 7}});

  ASSERT_EQ(listing.storages.size(), 3u);
  for (const auto& location : {listing.storages[0], listing.storages[1]}) {
    EXPECT_TRUE(location.mounted) << location.entry.id;
    ASSERT_TRUE(location.figures.total_bytes) << location.entry.id;
    EXPECT_GE(*location.figures.total_bytes, location.figures.used_bytes.value_or(-1));
    // df is asked for 1024-byte blocks, so every total is a whole multiple of 1024.
    EXPECT_EQ(*location.figures.total_bytes % 1024, 0);
  }
  const StorageLocation& nas = listing.storages[2];
  EXPECT_FALSE(nas.mounted);
  // An unmounted volume gets no figures at all.
  EXPECT_FALSE(nas.figures.total_bytes || nas.figures.used_bytes || nas.figures.free_bytes);
  // Game bytes come from the map even for the unmounted volume, while "internal", absent from the
  // map, gets none.
  EXPECT_EQ(nas.game_used_bytes, 7u);
  EXPECT_EQ(listing.storages[0].game_used_bytes, std::nullopt);
  // The two local locations are writable in the sandbox, which is enough for migration.
  EXPECT_TRUE(listing.migration.available);
}

TEST_F(BuildStorageListingTest, DfRunsOnTheRootOrItsParentAndFailuresLeaveNulls) {
  fs::create_directories(path("games"));
  sandbox_.stand_in("df",
                    "Filesystem 1024-blocks Used Available Capacity Mounted on\n"
                    "/dev/x 100 abc 50 50% /x\n");
  StorageListing listing = listing_of(Json::array({
      {{"id", "a"}, {"kind", "local"}, {"root", path("games")}},
      {{"id", "b"}, {"kind", "local"}, {"root", path("games/missing")}},
  }));
  // "b"'s root is missing, so df runs on its parent, which is "games" again: two identical calls,
  // in listing order.
  EXPECT_EQ(sandbox_.calls("df"),
            (std::vector<testing::Argv>{{"-kP", path("games")}, {"-kP", path("games")}}));
  EXPECT_EQ(listing.storages[0].figures.total_bytes, 102400);
  EXPECT_EQ(listing.storages[0].figures.used_bytes, std::nullopt);
  EXPECT_EQ(listing.storages[0].figures.free_bytes, 51200);

  // This output would parse to a total of 102400, but exit status 1 makes the run a failure, so
  // the total stays null. The listing is rebuilt from the volumes saved above.
  sandbox_.stand_in("df", "/dev/x 100 50 50 50% /x\n", 1);
  VolumeHealth health;
  listing = build_storage_listing(health, config_dir());
  EXPECT_EQ(listing.storages[0].figures.total_bytes, std::nullopt);
}

TEST_F(BuildStorageListingTest, LoopMountedDiskReportsItsOwnSize) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  auto disk = testing::LoopMount::create(sandbox_.root() / "usb", 16);
  ASSERT_TRUE(disk) << disk.error();
  StorageListing listing = listing_of(Json::array({
      {{"id", "usb"}, {"kind", "usb"}, {"root", path("usb/games")}, {"mount", path("usb")}},
  }));
  ASSERT_TRUE(listing.storages[0].mounted);
  auto total = listing.storages[0].figures.total_bytes;
  ASSERT_TRUE(total);
  // The total lies between 8 MiB and 16 MiB, bounded above by the disk's size.
  EXPECT_GT(*total, 8 << 20);
  EXPECT_LE(*total, 16 << 20);
  // A single volume means a single counting location, hence this reason.
  EXPECT_EQ(listing.migration.reason, "Only one storage location configured");
  // The whole listing's JSON puts its locations under "storages", each named by its id as "key".
  EXPECT_EQ(to_json(listing)["storages"][0]["key"], "usb");
}

}  // namespace
}  // namespace tarnwick::storage

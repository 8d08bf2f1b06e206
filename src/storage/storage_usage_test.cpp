/*
 * Checks measure_volume_usage against scripted du outputs and exit statuses, and once against the
 * real du. It then checks how build_storage_listing fills each location's game bytes. A game-bytes
 * map entry is taken as it is. Otherwise only existing folders of non-network volumes are
 * measured, and only when measurement is on.
 */
#include "storage/storage_usage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/storage_listing.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

/// A sandbox whose stand-in tools come first on this process's PATH during the test.
class StorageUsageTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.prepend_path(sandbox_.bin_dir()); }

  /// A folder under the sandbox, made when `make` is set.
  std::string folder(const std::string& relative, bool make = true) const {
    fs::path path = sandbox_.root() / relative;
    if (make) fs::create_directories(path);
    return path.string();
  }
  std::string config_dir() const { return (sandbox_.config_dir() / "tarnwick-helper").string(); }

  std::vector<StorageLocation> locations_of(const Json& volumes, const GameBytesMap& game_bytes,
                                            GameMeasurement measurement) {
    EXPECT_TRUE(save_volumes(config_dir(), volumes));
    VolumeHealth health;
    return build_storage_listing(health, config_dir(), game_bytes, measurement).storages;
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
};

TEST_F(StorageUsageTest, DuOutcomes) {
  const std::string root = folder("games");
  const core::Result<std::uint64_t> no_count = core::fail("du gave no count for " + root);
  struct Case {
    std::string output;
    int exit_code;
    core::Result<std::uint64_t> bytes;
  };
  // The count is read after leading spaces and an optional plus, and whatever follows is ignored.
  // A negative count, a unit suffix, empty output or a stray byte after the digits give no count.
  // 2048 KiB is 2097152 bytes. 9007199254740993 exceeds INT64_MAX / 1024, which is
  // 9007199254740991, so it is rejected.
  const Case cases[] = {
      {"2048\t/path\n", 0, 2097152},
      {"  +3 extra words", 0, 3072},
      {"0\t/path", 0, 0},
      {"-1\t/path", 0, no_count},
      {"12k\t/path", 0, no_count},
      {"", 0, no_count},
      {"20\xff\t/path", 0, no_count},
      // overflows once scaled to bytes
      {"9007199254740993\t/path", 0,
       core::fail("du counted more than a byte count holds under " + root)},
      {"2048\t/path", 1, core::fail("du failed for " + root + ": exit status 1")},
      // timeout's status when the limit ran out
      {"2048\t/path", 124, core::fail("du failed for " + root + ": exit status 124")},
  };
  const VolumeEntry entry{
      .id = "internal", .label = "Internal", .kind = "local", .root_path = root};
  for (const auto& [output, exit_code, bytes] : cases) {
    sandbox_.stand_in("du", output, exit_code);
    // A nonzero status fails even when the output holds a readable count.
    EXPECT_EQ(measure_volume_usage(core::DeadMounts(), entry), bytes)
        << output << " status " << exit_code;
  }
  // du is asked for the total, in KiB, of the root itself ("-sk"); only the first call is checked.
  EXPECT_EQ(sandbox_.calls("du").front(), (testing::Argv{"-sk", entry.root_path}));
}

TEST_F(StorageUsageTest, RealDuCountsTheRootsBlocks) {
  const std::string root = folder("games");
  // 256 KiB of data: du counts blocks, so the result is at least that and a whole number of KiB.
  std::ofstream(root + "/data.bin") << std::string(256 * 1024, 'x');
  auto bytes = measure_volume_usage(core::DeadMounts(),
                                    {.id = "internal", .label = "Internal", .root_path = root});
  ASSERT_TRUE(bytes);
  EXPECT_GE(*bytes, 256u * 1024);
  EXPECT_EQ(*bytes % 1024, 0u);
}

TEST_F(StorageUsageTest, MapEntriesWinAndOnlyLocalExistingRootsAreMeasured) {
  sandbox_.stand_in("du", "2048\t/path\n");
  auto locations = locations_of(
      Json::array({
          {{"id", "cached-nas"}, {"kind", "nfs"}, {"root", folder("gone/nas", false)}},
          {{"id", "cached-local"}, {"kind", "local"}, {"root", folder("gone/local", false)}},
          {{"id", "nas"}, {"kind", "nfs"}, {"root", folder("nas")}},
          {{"id", "share"}, {"kind", "CIFS"}, {"root", folder("share")}},
          {{"id", "missing"}, {"kind", "local"}, {"root", folder("missing", false)}},
          {{"id", "sd"}, {"kind", "sd"}, {"root", folder("sd")}},
      }),
      {{"cached-nas", 7}, {"cached-local", 9}}, GameMeasurement::on);

  std::map<std::string, std::optional<std::uint64_t>> usage;
  for (const auto& location : locations) usage[location.entry.id] = location.game_used_bytes;
  // The "cached" roots do not exist and one is nfs, yet the map's values stand. "nas" and "share"
  // (kind "CIFS", matched whatever the letter case) are network volumes and go unmeasured, and
  // "missing" has no folder. Only "sd" is measured: 2048 KiB.
  const std::map<std::string, std::optional<std::uint64_t>> expected{
      {"cached-nas", 7},       {"cached-local", 9},       {"nas", std::nullopt},
      {"share", std::nullopt}, {"missing", std::nullopt}, {"sd", 2097152}};
  EXPECT_EQ(usage, expected);
  // du ran once, for "sd" alone.
  EXPECT_EQ(sandbox_.calls("du"), (std::vector<testing::Argv>{{"-sk", folder("sd")}}));
}

TEST_F(StorageUsageTest, OtherListingsNeverMeasure) {
  sandbox_.stand_in("du", "2048\t/path\n");
  auto locations =
      locations_of(Json::array({{{"id", "sd"}, {"kind", "sd"}, {"root", folder("sd")}}}), {},
                   GameMeasurement::off);
  // With measurement off, even an existing local root goes unmeasured and du is never started.
  EXPECT_EQ(locations.at(0).game_used_bytes, std::nullopt);
  EXPECT_TRUE(sandbox_.calls("du").empty());
}

}  // namespace
}  // namespace tarnwick::storage

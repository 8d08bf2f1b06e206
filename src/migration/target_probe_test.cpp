#include "migration/target_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

class TargetProbeTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_{"target-probe-test-"};
};

// The test machine's own file system holds all a Wine prefix needs; the probe leaves nothing.
TEST_F(TargetProbeTest, AUnixFileSystemHoldsEverythingAndKeepsModesAndTimes) {
  FolderNeeds needs{.first_link = "dosdevices/c:",
                    .first_large_file = "data.pak",
                    .first_name_with = {{':', "dosdevices/c:"}, {'\\', "a\\b"}, {'|', "a|b"}}};
  const TargetProbe probe = probe_target(dir_.path().string(), needs);
  EXPECT_EQ(probe.traits, TargetTraits{});
  EXPECT_EQ(probe.shortcoming, std::nullopt);
  EXPECT_FALSE(fs::exists(dir_.path() / ".tarnwick-storage/probe"));
}

TEST_F(TargetProbeTest, LeftoversOfAKilledProbeAreReplaced) {
  fs::create_directories(dir_.path() / ".tarnwick-storage/probe/link");
  std::ofstream(dir_.path() / ".tarnwick-storage/probe/mode") << "old";
  EXPECT_EQ(probe_target(dir_.path().string(), FolderNeeds{.first_link = "l"}).shortcoming,
            std::nullopt);
  EXPECT_FALSE(fs::exists(dir_.path() / ".tarnwick-storage/probe"));
}

// Nothing can be tried there: the copy goes on and fails in rsync's own words.
TEST_F(TargetProbeTest, ATargetThatCannotBeWrittenGetsTheDefaults) {
  std::ofstream(dir_.path() / "file") << "x";
  const TargetProbe probe =
      probe_target((dir_.path() / "file").string(), FolderNeeds{.first_link = "l"});
  EXPECT_EQ(probe.traits, TargetTraits{});
  EXPECT_EQ(probe.shortcoming, std::nullopt);
}

}  // namespace
}  // namespace tarnwick::migration

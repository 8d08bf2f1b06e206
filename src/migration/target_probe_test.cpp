/*
 * Runs probe_target in a temporary folder on the test machine's file system. It checks that the
 * probe reports default traits and no shortcoming there, and that the probe folder is gone
 * afterwards, also when a killed run left entries in it.
 */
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
  // Makes ".tarnwick-storage" inside the temporary folder and probes through it.
  TargetProbe probe(const FolderNeeds& needs) {
    auto work = open_work_folder(dir_.path().string());
    EXPECT_TRUE(work && *work);
    return probe_target(**work, needs);
  }

  testing::TempFolder dir_{"target-probe-test-"};
};

// The test machine's own file system holds all a Wine prefix needs; the probe leaves nothing.
TEST_F(TargetProbeTest, AUnixFileSystemHoldsEverythingAndKeepsModesAndTimes) {
  FolderNeeds needs{.first_link = "dosdevices/c:",
                    .first_large_file = "data.pak",
                    .first_name_with = {{':', "dosdevices/c:"}, {'\\', "a\\b"}, {'|', "a|b"}}};
  const TargetProbe probed = probe(needs);
  // Equal to the defaults: modes stick, times keep full seconds and in-place writes work.
  EXPECT_EQ(probed.traits, TargetTraits{});
  EXPECT_EQ(probed.shortcoming, std::nullopt);
  EXPECT_FALSE(fs::exists(dir_.path() / ".tarnwick-storage/probe"));
}

TEST_F(TargetProbeTest, LeftoversOfAKilledProbeAreReplaced) {
  // A leftover folder named "link" would make symlinkat fail, and a leftover "mode" file would
  // make new_file's O_EXCL fail.
  fs::create_directories(dir_.path() / ".tarnwick-storage/probe/link");
  std::ofstream(dir_.path() / ".tarnwick-storage/probe/mode") << "old";
  // No shortcoming shows the leftovers were removed before the links were tried.
  EXPECT_EQ(probe(FolderNeeds{.first_link = "l"}).shortcoming, std::nullopt);
  EXPECT_FALSE(fs::exists(dir_.path() / ".tarnwick-storage/probe"));
}

}  // namespace
}  // namespace tarnwick::migration

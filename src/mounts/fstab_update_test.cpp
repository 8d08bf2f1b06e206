/*
 * Tests fstab_with_disk on literal tables and add_fstab_line on a file in a temporary folder.
 * kLine is the exact line expected for kDisk, so the append cases also fix the generated options
 * and fields.
 */
#include "mounts/fstab_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnwick::mounts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUuid = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
// Includes the trailing newline, so expected tables are built by plain concatenation.
const std::string kLine =
    "UUID=0a1b2c3d-4e5f-6789-abcd-ef0123456789 /mnt/games ext4 "
    "defaults,nofail,noatime,nosuid,nodev,x-gvfs-hide 0 2\n";
const FstabDisk kDisk{.uuid = kUuid, .where = "/mnt/games", .fstype = "ext4"};

TEST(FstabWithDisk, AppendsTheLineWithANewlineBeforeItWhenMissing) {
  struct Case {
    std::string text, updated;
  };
  // Cases cover an empty table, one that already ends in a newline and one that does not.
  const Case cases[] = {
      {"", kLine},
      {"# empty table\n", "# empty table\n" + kLine},
      {"UUID=1 / ext4 defaults 0 1", "UUID=1 / ext4 defaults 0 1\n" + kLine},
      // Another mount point that merely starts the same, and a comment naming this one.
      {"UUID=2 /mnt/games2 ext4 defaults 0 2\n# UUID=3 /mnt/games ext4 defaults 0 2\n",
       "UUID=2 /mnt/games2 ext4 defaults 0 2\n# UUID=3 /mnt/games ext4 defaults 0 2\n" + kLine},
  };
  for (const auto& [text, updated] : cases) {
    const auto result = fstab_with_disk(text, "/etc/fstab", kDisk);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, updated) << text;
  }
}

TEST(FstabWithDisk, LeavesTheTableAloneWhenTheDiskIsAlreadyThere) {
  // Matches despite upper-case UUID, a tab, a trailing slash on the target, other fields, leading
  // spaces, a missing newline and missing later fields: only source and target are compared.
  for (const std::string& text : std::vector<std::string>{
           kLine, "UUID=0A1B2C3D-4E5F-6789-ABCD-EF0123456789\t/mnt/games/ auto defaults 0 0\n",
           "  UUID=0a1b2c3d-4e5f-6789-abcd-ef0123456789 /mnt/games"}) {
    const auto result = fstab_with_disk(text, "/etc/fstab", kDisk);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, std::nullopt) << text;
  }
}

// Mounting anyway would bring up the other device where the volume is then recorded.
TEST(FstabWithDisk, RefusesAMountPointThatAnotherDeviceHolds) {
  struct Case {
    std::string text, source;
  };
  // The last case puts an NFS line before the disk's own line; the first line for the mount point
  // decides, so it is refused.
  const Case cases[] = {
      {"UUID=ffffffff-4e5f-6789-abcd-ef0123456789 /mnt/games ext4 defaults 0 2\n",
       "UUID=ffffffff-4e5f-6789-abcd-ef0123456789"},
      {"/dev/sdb1 /mnt/games ext4 defaults 0 2\n", "/dev/sdb1"},
      {"LABEL=games /mnt/games/ ext4 defaults 0 2\n", "LABEL=games"},
      {"nas:/export /mnt/games nfs defaults 0 0\n" + kLine, "nas:/export"},
  };
  for (const auto& [text, source] : cases) {
    const auto result = fstab_with_disk(text, "/etc/fstab", kDisk);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().message(), "/etc/fstab already mounts /mnt/games from " + source);
  }
}

class AddFstabLine : public ::testing::Test {
 protected:
  std::string fstab() const { return (dir_.path() / "fstab").string(); }

  testing::TempFolder dir_{"fstab_update_test_"};
};

TEST_F(AddFstabLine, AppendsOnceKeepsTheModeAndLeavesNoTemporaryFile) {
  // No trailing newline, so the append must add one; the 0640 mode is checked after the replace.
  std::ofstream(fstab()) << "UUID=1 / ext4 defaults 0 1";
  ASSERT_EQ(::chmod(fstab().c_str(), 0640), 0);

  ASSERT_TRUE(add_fstab_line(fstab(), kDisk).has_value());
  // The second call finds its own line and changes nothing, so the line appears once.
  ASSERT_TRUE(add_fstab_line(fstab(), kDisk).has_value());
  EXPECT_EQ(testing::read_file(fstab()), "UUID=1 / ext4 defaults 0 1\n" + kLine);
  EXPECT_EQ(fs::status(fstab()).permissions(), fs::perms(0640));
  // A single entry in the folder shows the replace left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(AddFstabLine, ReadFailureNamesTheTable) {
  // Here a missing table is a read error, unlike check_existing_mounts, which treats it as
  // defining nothing.
  const auto missing = add_fstab_line(fstab(), kDisk);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "read " + fstab() + ": No such file or directory");
}

}  // namespace
}  // namespace tarnwick::mounts

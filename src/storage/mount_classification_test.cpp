/*
 * Checks the mount classification functions against fixed inputs. A table of mounts is compared
 * row by row for kind and label, and a few mounts must be rejected. It also covers mount point
 * names and slugs. The game-root suggestion is tested last, and its final case creates a real
 * "_GameData" folder in a temporary directory to show that an existing one is chosen.
 */
#include "storage/mount_classification.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tarnwick::storage {
namespace {

TEST(ClassifyMountTest, FirstMatchingRowDecides) {
  struct Case {
    std::string target, fstype, source, kind, label;
  };
  const Case cases[] = {
      {"/mnt/nas/Games", "nfs4", "nas:/export", "nfs", "NFS: Games"},
      {"/mnt/share", "cifs", "//pc/share", "smb", "SMB: share"},
      {"/mnt/share", "SMB3", "", "smb", "SMB: share"},
      {"/home/u/remote", "fuse.sshfs", "//host/x", "smb", "SMB: remote"},
      {"/run/media/deck/sd", "exfat", "/dev/mmcblk0p1", "sd", "SD Card"},
      {"/mnt/SDcard", "ext4", "/dev/mmcblk0p1", "sd", "SD Card"},  // lower-cased target
      {"/run/media/deck/MySSD", "btrfs", "/dev/sda1", "ssd", "External SSD"},
      {"/run/media/deck/USB STICK", "vfat", "/dev/sdb1", "usb", "Media: USB STICK"},
      {"/media/stick/", "vfat", "/dev/sdb1", "usb", "Media: stick"},
      {"/mnt2", "ext4", "/dev/sdc1", "disk", "mnt2"},  // byte prefix, no separator needed
      {"/var/mnt/games", "xfs", "/dev/sdc2", "disk", "games"},
  };
  for (const auto& [target, fstype, source, kind, label] : cases) {
    auto mount_class = classify_mount(target, fstype, source);
    // Streaming the target into each assertion names the failing row, since the loop alone reports
    // only this line.
    ASSERT_TRUE(mount_class) << target;
    EXPECT_EQ(mount_class->kind, kind) << target;
    EXPECT_EQ(mount_class->label, label) << target;
  }
  // A pseudo type is refused whatever its target, and /data on a real device gives no class at
  // all.
  EXPECT_FALSE(classify_mount("/mnt/sd", "autofs", ""));  // pseudo file systems never
  EXPECT_FALSE(classify_mount("/data", "ext4", "/dev/sdd1"));
  EXPECT_FALSE(classify_mount("/Run/media/x", "ext4", ""));  // rows 7 and 8 keep letter case
}

TEST(ClassifyMountTest, MountPointName) {
  EXPECT_EQ(mount_point_name("/mnt/nas/Games/"), "Games");
  EXPECT_EQ(mount_point_name("/"), "/");
  // The last component "\xFF" is not UTF-8, so the whole text comes back.
  EXPECT_EQ(mount_point_name("/mnt/\xFF"), "/mnt/\xFF");
}

TEST(ClassifyMountTest, Slugify) {
  EXPECT_EQ(slugify("My Games (2)"), "my_games_2");
  EXPECT_EQ(slugify("---"), "");
  // The two UTF-8 bytes of each umlaut form a single run, so "für" becomes "f_r".
  EXPECT_EQ(slugify("Spiele für später"), "spiele_f_r_sp_ter");
  EXPECT_EQ(slugify("card"), "card");
}

TEST(ClassifyMountTest, SuggestedGameRoot) {
  const testing::TempFolder temp("game-root-test-");
  const std::filesystem::path& dir = temp.path();
  EXPECT_EQ(suggested_game_root({}, "/mnt/share", "smb"), "/mnt/share/_GameData");
  // A usb mount with no "_GameData" folder gets the target back untouched, trailing slash
  // included.
  EXPECT_EQ(suggested_game_root({}, "/run/media/x/", "usb"), "/run/media/x/");
  // With no kind, the temporary folder itself is suggested while it still has no "_GameData".
  EXPECT_EQ(suggested_game_root({}, dir.string(), std::nullopt), dir.string());
  std::filesystem::create_directory(dir / "_GameData");
  // Once "_GameData" exists, even a usb mount is pointed at it.
  EXPECT_EQ(suggested_game_root({}, dir.string(), "usb"), (dir / "_GameData").string());
}

}  // namespace
}  // namespace tarnwick::storage

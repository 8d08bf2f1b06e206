/*
 * Pins the exact text of each unit-text builder against literal expected strings, so any change to
 * a key, its order, an option or a blank line fails here. One test per builder family, plus one
 * for the "%" escaping of labels in both the mount and automount descriptions.
 */
#include "mounts/unit_texts.h"

#include <gtest/gtest.h>

namespace tarnwick::mounts {
namespace {

TEST(UnitTexts, DiskMountUnit) {
  // A FAT serial stands in the UUID place, as check_uuid allows.
  EXPECT_EQ(disk_mount_unit("SD card", "1A2B-3C4D", "/var/mnt/sd1", "exfat"),
            "[Unit]\n"
            "Description=Tarnwick SD card\n"
            "After=blockdev@dev-disk-by-uuid-1A2B-3C4D.device\n"
            "\n"
            "[Mount]\n"
            "What=/dev/disk/by-uuid/1A2B-3C4D\n"
            "Where=/var/mnt/sd1\n"
            "Type=exfat\n"
            "Options=defaults,nofail,noatime,nosuid,nodev,x-gvfs-hide\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
}

TEST(UnitTexts, ShareMountUnits) {
  EXPECT_EQ(share_mount_unit(MountKind::nfs, "NAS", "nas:/export", "/mnt/nas", kNfsOptions),
            "[Unit]\n"
            "Description=Tarnwick NFS NAS\n"
            "After=network-online.target\n"
            "Wants=network-online.target\n"
            "\n"
            "[Mount]\n"
            "What=nas:/export\n"
            "Where=/mnt/nas\n"
            "Type=nfs\n"
            "Options=rw,soft,_netdev,nofail,noatime,nosuid,nodev,nfsvers=4.1\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  // The owner is built with designated initializers and its numbers must appear as
  // uid=1000,gid=100.
  EXPECT_EQ(share_mount_unit(MountKind::smb, "Share", "//nas/games", "/mnt/share",
                             smb_options("/etc/samba/creds", {.uid = 1000, .gid = 100})),
            "[Unit]\n"
            "Description=Tarnwick SMB Share\n"
            "After=network-online.target\n"
            "Wants=network-online.target\n"
            "\n"
            "[Mount]\n"
            "What=//nas/games\n"
            "Where=/mnt/share\n"
            "Type=cifs\n"
            "Options=credentials=/etc/samba/creds,uid=1000,gid=100,file_mode=0755,dir_mode=0755,"
            "_netdev,nofail,nosuid,nodev\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
}

TEST(UnitTexts, AutomountUnitsKeepDisksAndLetSharesGo) {
  // Builds the expected automount text, in which only the description and the timeout line differ
  // between kinds.
  const auto automount = [](std::string_view description, std::string_view timeout) {
    return "[Unit]\nDescription=" + std::string(description) + "\n\n[Automount]\nWhere=/mnt/x\n" +
           std::string(timeout) + "\n\n[Install]\nWantedBy=multi-user.target\n";
  };
  EXPECT_EQ(automount_unit(MountKind::disk, "X", "/mnt/x"),
            automount("Automount Tarnwick X", "TimeoutIdleSec=0"));
  EXPECT_EQ(automount_unit(MountKind::nfs, "X", "/mnt/x"),
            automount("Automount Tarnwick NFS X", "TimeoutIdleSec=300"));
  EXPECT_EQ(automount_unit(MountKind::smb, "X", "/mnt/x"),
            automount("Automount Tarnwick SMB X", "TimeoutIdleSec=300"));
}

// systemd would expand "%O" and friends in a description; "%%" is a plain "%".
TEST(UnitTexts, PercentSignsInTheLabelAreEscaped) {
  // "100%" must become "100%%" and "%n" must become "%%n".
  EXPECT_NE(disk_mount_unit("100% Orange %n", "u", "/mnt/x", "auto")
                .find("\nDescription=Tarnwick 100%% Orange %%n\n"),
            std::string::npos);
  // Each "%" is doubled on its own, so a label of two becomes four.
  EXPECT_NE(automount_unit(MountKind::smb, "%%", "/mnt/x")
                .find("\nDescription=Automount Tarnwick SMB %%%%\n"),
            std::string::npos);
}

TEST(UnitTexts, FstabLineAndCredentials) {
  EXPECT_EQ(fstab_line("0a1b2c3d-4e5f-6789-abcd-ef0123456789", "/mnt/games", "ext4"),
            "UUID=0a1b2c3d-4e5f-6789-abcd-ef0123456789 /mnt/games ext4 "
            "defaults,nofail,noatime,nosuid,nodev,x-gvfs-hide 0 2");
  // Spaces, "=" and "%" in the password are written untouched, without trimming or escaping.
  EXPECT_EQ(credentials_text("player", " p=w % "), "username=player\npassword= p=w % \n");
}

}  // namespace
}  // namespace tarnwick::mounts

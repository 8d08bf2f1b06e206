#include "storage/volume_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/mounted_filesystems.h"
#include "storage/permanent_mounts.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

class VolumeStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("volume-status-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& relative) const { return (dir_ / relative).string(); }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << text;
  }
  static VolumeEntry local(const std::string& root) {
    return VolumeEntry{.id = "v", .label = "v", .kind = "local", .root_path = root};
  }

  fs::path dir_;
};

TEST_F(VolumeStatusTest, LocalVolumeIsMountedWhenRootOrParentExists) {
  fs::create_directories(path("games"));
  EXPECT_TRUE(is_volume_mounted(local(path("games"))));
  EXPECT_TRUE(is_volume_mounted(local(path("games/not-yet"))));
  EXPECT_FALSE(is_volume_mounted(local(path("gone/not-yet"))));

  VolumeState state = probe_volume_state(local(path("games/not-yet")));
  EXPECT_TRUE(state.mounted);
  EXPECT_TRUE(state.writable);  // the parent is checked for write access
  EXPECT_FALSE(probe_volume_state(local(path("gone/not-yet"))).writable);
}

TEST_F(VolumeStatusTest, NetworkVolumeFallsBackToTheMountFolderAfterMountpointFails) {
  fs::create_directories(path("share"));
  VolumeEntry nfs{.id = "n", .label = "n", .kind = "nfs", .root_path = path("share/games"),
                  .mount_path = path("share")};
  EXPECT_TRUE(is_volume_mounted(nfs));  // not a mount point, but its empty folder exists
  nfs.mount_path = path("missing");
  EXPECT_FALSE(is_volume_mounted(nfs));
  nfs.mount_path = "/";  // the root is a real mount point
  EXPECT_TRUE(is_volume_mounted(nfs));
}

TEST_F(VolumeStatusTest, MigrationNeedsTwoEnabledWritableVolumes) {
  EXPECT_EQ(migration_availability(0).reason, "No writable storage locations configured");
  EXPECT_EQ(migration_availability(1).reason, "Only one storage location configured");
  EXPECT_TRUE(migration_availability(2).available);
  EXPECT_EQ(migration_availability(3).reason, std::nullopt);

  VolumeEntry disabled = local(path("."));
  disabled.enabled = false;
  EXPECT_FALSE(counts_for_migration(disabled, {.mounted = true, .writable = true}));
  EXPECT_TRUE(counts_for_migration(local(path(".")), {.mounted = true, .writable = true}));
  EXPECT_FALSE(counts_for_migration(local(path(".")), {.mounted = true, .writable = false}));
}

TEST_F(VolumeStatusTest, PermanentTargetsFromFstabAndMountUnits) {
  fs::create_directories(path("real"));
  fs::create_directory_symlink(path("real"), path("link"));
  write("fstab", "# comment\n\n/dev/sda1 /mnt/data/ ext4 defaults 0 2\nUUID=x " + path("link") +
                     " ext4\nonefield\n");
  write("units/mnt-usb.mount", "[Mount]\nWhat=/dev/sdb1\nWhere= /mnt/usb/ \n");
  write("units/mnt-nas.automount", "[Automount]\nWhere=/mnt/nas\n");
  write("units/other.service", "Where=/not/a/mount\n");

  auto targets = permanent_mount_targets(path("fstab"), path("units"));
  std::set<std::string> expected{"/mnt/data", path("link"), fs::canonical(path("real")).string(),
                                 "/mnt/usb", "/mnt/nas"};
  EXPECT_EQ(targets, expected);
  EXPECT_TRUE(permanent_mount_targets(path("none"), path("none")).empty());
}

TEST_F(VolumeStatusTest, AnnotateTakesTheFirstRealFilesystemAtTheMountPath) {
  fs::create_directories(path("sd/games"));
  auto filesystems = parse_filesystems(R"({"filesystems": [
      {"target": "/", "fstype": "ext4", "source": "/dev/vda", "children": [
        {"target": ")" + path("sd") + R"(", "fstype": "autofs", "source": "systemd-1",
         "children": [{"target": ")" + path("sd") + R"(/", "fstype": "exfat", "source": "/dev/mmcblk0p1"}]},
        {"target": ")" + path("sd") + R"(", "fstype": "vfat", "source": "/dev/second"}]}]})");
  ASSERT_EQ(filesystems.size(), 4u);

  VolumeEntry sd{.id = "sd", .label = "SD", .kind = "sd", .root_path = path("sd/games"),
                 .mount_path = path("sd") + "/", .fstype = "ext4", .source = "old"};
  VolumeStatus status = annotate_volume(sd, {path("sd")}, filesystems);
  EXPECT_EQ(status.entry.fstype, "exfat");
  EXPECT_EQ(status.entry.source, "/dev/mmcblk0p1");
  EXPECT_TRUE(status.has_permanent_mount);
  EXPECT_TRUE(status.state.mounted);
  EXPECT_TRUE(status.state.writable);

  EXPECT_EQ(core::to_json_text(to_json(status)),
            R"({"enabled":true,"fstype":"exfat","hasPermanentMount":true,"id":"sd","kind":"sd",)"
            R"("label":"SD","mountPath":")" + path("sd") + R"(/","mounted":true,"rootPath":")" +
                path("sd/games") + R"(","source":"/dev/mmcblk0p1","writable":true})");
}

TEST_F(VolumeStatusTest, AnnotateKeepsStoredValuesWithoutAMatch) {
  auto root_only = parse_filesystems(R"({"filesystems": {"target": "/", "fstype": "ext4"}})");
  VolumeEntry at_root{.id = "r", .label = "r", .root_path = "/", .mount_path = "/",
                      .fstype = "btrfs", .source = "stored"};
  VolumeStatus status = annotate_volume(at_root, {}, root_only);
  EXPECT_EQ(status.entry.fstype, "btrfs");  // "/" never matches the root file system
  EXPECT_EQ(status.entry.source, "stored");
  EXPECT_FALSE(status.has_permanent_mount);
}

TEST(MountedFilesystemsTest, UnexpectedOutputGivesNothing) {
  for (const char* output : {"", "  \n", "not json", "[]", R"({"filesystems": 3})", "\xFF",
                             R"({"other": []})"}) {
    EXPECT_TRUE(parse_filesystems(output).empty()) << output;
  }
  auto skipped = parse_filesystems(R"({"filesystems": [1, {"target": "/a", "children": ["x"]}]})");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0]["target"], "/a");
}

TEST(MountedFilesystemsTest, PseudoTypesIgnoreCase) {
  EXPECT_TRUE(is_pseudo_filesystem("AutoFS"));
  EXPECT_TRUE(is_pseudo_filesystem("fuse.portal"));
  EXPECT_FALSE(is_pseudo_filesystem("fuse.sshfs"));
  EXPECT_FALSE(is_pseudo_filesystem(""));
}

}  // namespace
}  // namespace tarnwick::storage

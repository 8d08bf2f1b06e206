/*
 * Exercises the volume probes against real folders under a temporary directory. Local volumes are
 * judged by folder existence; network and card volumes are judged by `mountpoint -q`, with the
 * folder test as a fallback only when PATH gives no program to start. Further cases check that
 * NUL-bearing paths never count as mounted and that MigrationTally needs two enabled writable
 * volumes. Others check that fstab lines and mount units yield permanent targets, and how
 * annotate_volume picks a live file system from parsed file-system JSON.
 */
#include "storage/volume_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/mounted_filesystems.h"
#include "storage/permanent_mounts.h"
#include "support/json_fields.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

class VolumeStatusTest : public ::testing::Test {
 protected:
  // Joins `relative` under the temporary folder, so each test works on its own paths and never
  // touches real system folders.
  std::string path(const std::string& relative) const { return (dir_.path() / relative).string(); }
  // Creates the missing parent folders first, so nested names such as "units/mnt-usb.mount" can be
  // written directly.
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((dir_.path() / relative).parent_path());
    std::ofstream(dir_.path() / relative) << text;
  }
  // A minimal enabled local volume with no mount path, so only the existence of the root folder or
  // its parent decides whether it is mounted.
  static VolumeEntry local(const std::string& root) {
    return VolumeEntry{.id = "v", .label = "v", .kind = "local", .root_path = root};
  }

  testing::TempFolder dir_{"volume-status-test-"};
};

TEST_F(VolumeStatusTest, LocalVolumeIsMountedWhenRootOrParentExists) {
  fs::create_directories(path("games"));
  EXPECT_TRUE(is_volume_mounted(core::DeadMounts(), local(path("games"))));
  // "not-yet" is missing but its parent "games" exists, which is enough; in the next line neither
  // "gone" nor "gone/not-yet" exists.
  EXPECT_TRUE(is_volume_mounted(core::DeadMounts(), local(path("games/not-yet"))));
  EXPECT_FALSE(is_volume_mounted(core::DeadMounts(), local(path("gone/not-yet"))));

  VolumeState state = probe_volume_state(core::DeadMounts(), local(path("games/not-yet")));
  EXPECT_TRUE(state.mounted);
  EXPECT_TRUE(state.writable);  // the parent is checked for write access
  // With neither the root nor its parent present there is nothing to write to, so writable is
  // false as well.
  EXPECT_FALSE(probe_volume_state(core::DeadMounts(), local(path("gone/not-yet"))).writable);
}

TEST_F(VolumeStatusTest, MountpointDecidesForANetworkVolume) {
  fs::create_directories(path("share/games"));
  VolumeEntry nfs{.id = "n",
                  .label = "n",
                  .kind = "nfs",
                  .root_path = path("share/games"),
                  .mount_path = path("share")};
  // An empty mount folder (a share gone, a card pulled out) is not a mounted volume.
  EXPECT_FALSE(is_volume_mounted(core::DeadMounts(), nfs));
  // A volume that is not mounted is never writable, even though the user could write to the empty
  // folder itself.
  EXPECT_FALSE(probe_volume_state(core::DeadMounts(), nfs).writable);
  nfs.mount_path = "/";  // the root is a real mount point
  EXPECT_TRUE(is_volume_mounted(core::DeadMounts(), nfs));
}

TEST_F(VolumeStatusTest, FolderTestOnlyWhenMountpointCannotStart) {
  fs::create_directories(path("share/games"));
  fs::create_directories(path("empty-bin"));
  testing::ScopedEnv env;
  // An empty folder as the whole PATH means `mountpoint` cannot be started, the only case where
  // folder existence decides for a network volume.
  env.set("PATH", path("empty-bin"));
  VolumeEntry nfs{.id = "n",
                  .label = "n",
                  .kind = "nfs",
                  .root_path = path("share/games"),
                  .mount_path = path("share")};
  // The mount folder exists, so the volume counts as mounted although nothing is mounted there.
  EXPECT_TRUE(is_volume_mounted(core::DeadMounts(), nfs));
  nfs.mount_path = path("missing");
  EXPECT_TRUE(is_volume_mounted(core::DeadMounts(), nfs));  // the root folder still exists
  nfs.root_path = path("missing/games");
  // Mount folder and root folder are both missing now, so the fallback finds nothing.
  EXPECT_FALSE(is_volume_mounted(core::DeadMounts(), nfs));
}

TEST_F(VolumeStatusTest, PathsWithANulCharacterAreNeverMounted) {
  fs::create_directories(path("games"));
  // A system call would cut this path at the NUL, leaving "games", an existing folder; the probe
  // must answer not mounted instead of looking at that shorter path.
  VolumeEntry entry = local(path("games") + std::string(1, '\0') + "x");
  EXPECT_FALSE(is_volume_mounted(core::DeadMounts(), entry));
  EXPECT_FALSE(probe_volume_state(core::DeadMounts(), entry).writable);
  VolumeEntry mount = local(path("games"));
  mount.kind = "sd";
  // "/" followed by NUL would likewise read as the real mount point "/"; the `sd` kind makes the
  // mount path the deciding probe.
  mount.mount_path = "/" + std::string(1, '\0');
  EXPECT_FALSE(is_volume_mounted(core::DeadMounts(), mount));
}

TEST_F(VolumeStatusTest, MigrationNeedsTwoEnabledWritableVolumes) {
  struct Case {
    std::vector<std::pair<bool, bool>> volumes;  // (enabled, writable)
    std::optional<std::string> reason;
  };
  // The reason follows the count of enabled writable volumes: none gives the first message, one
  // the second, two or more no reason. In the third case only the first pair counts, since the
  // second is disabled and the third not writable.
  const Case cases[] = {
      {{}, "No writable storage locations configured"},
      {{{true, false}, {false, true}}, "No writable storage locations configured"},
      {{{true, true}, {false, true}, {true, false}}, "Only one storage location configured"},
      {{{true, true}, {true, true}}, std::nullopt},
      {{{true, true}, {true, true}, {true, true}}, std::nullopt},
  };
  for (const auto& [volumes, reason] : cases) {
    MigrationTally tally;
    for (const auto& [enabled, writable] : volumes) {
      VolumeEntry entry = local(path("."));
      entry.enabled = enabled;
      // Every volume is passed as mounted, so only enabled and writable vary between cases.
      tally.add(entry, {.mounted = true, .writable = writable});
    }
    EXPECT_EQ(tally.availability().reason, reason) << volumes.size() << " volumes";
    EXPECT_EQ(tally.availability().available, !reason.has_value());
  }
}

TEST_F(VolumeStatusTest, PermanentTargetsFromFstabAndMountUnits) {
  fs::create_directories(path("real"));
  fs::create_directory_symlink(path("real"), path("link"));
  // The fstab holds a comment, a blank line, a target with a trailing slash, a target reached
  // through a symlink, and a line of one field, which has no target to take.
  write("fstab", "# comment\n\n/dev/sda1 /mnt/data/ ext4 defaults 0 2\nUUID=x " + path("link") +
                     " ext4\nonefield\n");
  write("units/mnt-usb.mount", "[Mount]\nWhat=/dev/sdb1\nWhere= /mnt/usb/ \n");
  write("units/mnt-nas.automount", "[Automount]\nWhere=/mnt/nas\n");
  write("units/other.service", "Where=/not/a/mount\n");

  auto targets = permanent_mount_targets(path("fstab"), path("units"));
  // Trailing slashes are dropped, the symlinked target appears both as written and resolved, the
  // one-field line adds nothing, and the `.service` unit is ignored although it has a Where line.
  std::set<std::string> expected{"/mnt/data", path("link"), fs::canonical(path("real")).string(),
                                 "/mnt/usb", "/mnt/nas"};
  EXPECT_EQ(targets, expected);
  // A missing fstab and a missing units folder give an empty set rather than a failure.
  EXPECT_TRUE(permanent_mount_targets(path("none"), path("none")).empty());
}

TEST_F(VolumeStatusTest, AnnotateTakesTheFirstRealFilesystemAtTheMountPath) {
  fs::create_directories(path("sd/games"));
  testing::Sandbox sandbox;
  // A `mountpoint` program from the sandbox folder, put first on PATH, answers for the card, so no
  // real mount is needed.
  sandbox.stand_in("mountpoint", "");  // the card is mounted
  testing::ScopedEnv env;
  env.prepend_path(sandbox.bin_dir());
  // The tree flattens into four entries: the root, an autofs at the card folder, an exfat at that
  // folder with a trailing slash, and a vfat there again.
  auto filesystems = parse_filesystems(R"({"filesystems": [
      {"target": "/", "fstype": "ext4", "source": "/dev/vda", "children": [
        {"target": ")" + path("sd") + R"(", "fstype": "autofs", "source": "systemd-1",
         "children": [{"target": ")" + path("sd") +
                                       R"(/", "fstype": "exfat", "source": "/dev/mmcblk0p1"}]},
        {"target": ")" + path("sd") + R"(", "fstype": "vfat", "source": "/dev/second"}]}]})");
  ASSERT_EQ(filesystems.size(), 4u);

  VolumeEntry sd{.id = "sd",
                 .label = "SD",
                 .kind = "sd",
                 .root_path = path("sd/games"),
                 .mount_path = path("sd") + "/",
                 .fstype = "ext4",
                 .source = "old"};
  // The autofs is skipped as a pseudo file system and the exfat, the first real one at the mount
  // path, wins over the later vfat; the permanent target path("sd") still matches the mount path
  // written with a trailing slash.
  VolumeStatus status = annotate_volume(core::DeadMounts(), sd, {path("sd")}, filesystems);
  EXPECT_EQ(status.entry.fstype, "exfat");
  EXPECT_EQ(status.entry.source, "/dev/mmcblk0p1");
  EXPECT_TRUE(status.has_permanent_mount);
  EXPECT_TRUE(status.state.mounted);
  EXPECT_TRUE(status.state.writable);

  // The status JSON carries the entry's members with the live fstype and source, plus mounted,
  // writable and hasPermanentMount.
  testing::expect_fields(to_json(status),
                         {{"enabled", true},
                          {"fstype", "exfat"},
                          {"hasPermanentMount", true},
                          {"id", "sd"},
                          {"kind", "sd"},
                          {"label", "SD"},
                          {"mountPath", path("sd") + "/"},
                          {"mounted", true},
                          {"rootPath", path("sd/games")},
                          {"source", "/dev/mmcblk0p1"},
                          {"writable", true}},
                         "status");
}

TEST_F(VolumeStatusTest, AnnotateKeepsStoredValuesWithoutAMatch) {
  auto root_only = parse_filesystems(R"({"filesystems": {"target": "/", "fstype": "ext4"}})");
  VolumeEntry at_root{.id = "r",
                      .label = "r",
                      .root_path = "/",
                      .mount_path = "/",
                      .fstype = "btrfs",
                      .source = "stored"};
  // With no permanent targets given, has_permanent_mount stays false.
  VolumeStatus status = annotate_volume(core::DeadMounts(), at_root, {}, root_only);
  EXPECT_EQ(status.entry.fstype, "btrfs");  // "/" never matches the root file system
  EXPECT_EQ(status.entry.source, "stored");
  EXPECT_FALSE(status.has_permanent_mount);
}

TEST(MountedFilesystemsTest, UnexpectedOutputGivesNothing) {
  // Empty, blank and non-JSON text, a bare array, a non-array member, an invalid byte and a
  // missing "filesystems" member all give an empty list rather than an error.
  for (const char* output :
       {"", "  \n", "not json", "[]", R"({"filesystems": 3})", "\xFF", R"({"other": []})"}) {
    EXPECT_TRUE(parse_filesystems(output).empty()) << output;
  }
  // Non-object elements are skipped at both levels, the number beside "/a" and the string among
  // its children, leaving only "/a".
  auto skipped = parse_filesystems(R"({"filesystems": [1, {"target": "/a", "children": ["x"]}]})");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0]["target"], "/a");
}

TEST(MountedFilesystemsTest, PseudoTypesIgnoreCase) {
  // Matching ignores case, so "AutoFS" counts; "fuse.portal" is pseudo while "fuse.sshfs" is not,
  // and an empty type is not pseudo.
  EXPECT_TRUE(is_pseudo_filesystem("AutoFS"));
  EXPECT_TRUE(is_pseudo_filesystem("fuse.portal"));
  EXPECT_FALSE(is_pseudo_filesystem("fuse.sshfs"));
  EXPECT_FALSE(is_pseudo_filesystem(""));
}

}  // namespace
}  // namespace tarnwick::storage

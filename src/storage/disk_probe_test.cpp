/*
 * Tests parse_disks and probe_disks against stored lsblk outputs and small hand-written trees.
 * Results are compared as JSON through to_json and matched element by element on the name member,
 * so each expected entry is a full object holding every member to_json writes. disk_with_partition
 * builds a one-disk tree whose single partition takes arbitrary members, so one case can vary only
 * the size or the mount point. The last test puts a scripted lsblk from a sandbox first on PATH to
 * check the exact arguments, and that a failing or absent lsblk gives no disks.
 */
#include "storage/disk_probe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/json_fields.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

// Reads the named file from the lsblk folder under the folder named by TARNWICK_FIXTURES_DIR.
std::string lsblk_fixture(const std::string& name) {
  return testing::read_file(fs::path(TARNWICK_FIXTURES_DIR) / "lsblk" / name);
}

// Serializes through to_json, so the comparisons cover the same members the program prints.
core::Json disks_json(const std::vector<DiskEntry>& disks) {
  core::Json json = core::Json::array();
  for (const DiskEntry& disk : disks) json.push_back(to_json(disk));
  return json;
}

/// Each text parsed, as one JSON array.
core::Json parsed(const std::vector<std::string>& texts) {
  core::Json json = core::Json::array();
  for (const std::string& text : texts) json.push_back(core::Json::parse(text));
  return json;
}

/// lsblk output with one disk of the given transport whose only partition has the members.
std::string disk_with_partition(const std::string& tran, const std::string& partition_members) {
  // The transport is spliced into the disk and the members into the partition's object, so
  // partition_members must be comma-separated JSON members without braces; the partition is always
  // named sdx1 with type part.
  return R"({"blockdevices": [{"name": "sdx", "type": "disk", "tran": ")" + tran +
         R"(", "children": [{"name": "sdx1", "type": "part", )" + partition_members + "}]}]}";
}

TEST(DiskProbeTest, RealLsblkOutputsKeepOnlyTheOfferedPartitions) {
  struct Case {
    std::string fixture;
    std::set<std::string> permanent_targets;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Only the SD card: its transport, given by the card itself, is inherited by both.
      {"handheld-nvme-sd-card.json",
       {},
       {R"({"fstype":"ext4","hasPermanentMount":false,"hotplug":false,"label":"Games",)"
        R"("model":null,"mountpoint":"/run/media/player/Games","name":"mmcblk0p1","removable":false,)"
        R"("size":107374182400,"tran":"mmc","uuid":"9d1f6a2e-4b7c-4e0a-8f3d-2c5b7e9a1d40"})",
        R"({"fstype":"exfat","hasPermanentMount":false,"hotplug":false,"label":"Media",)"
        R"("model":null,"mountpoint":null,"name":"mmcblk0p2","removable":false,)"
        R"("size":20490223616,"tran":"mmc","uuid":"64E2-9F01"})"}},
      // Older lsblk: sizes as strings, flags as "0"/"1" which do not count as true. The stick
      // stays for its transport; /data and the mounted DVD are not offered.
      {"desktop-usb-stick-sata-data-strings.json",
       {"/mnt/games"},
       {R"({"fstype":"ext4","hasPermanentMount":true,"hotplug":false,"label":"games",)"
        R"("model":"TW2000 HDD","mountpoint":"/mnt/games","name":"sdb1","removable":false,)"
        R"("size":1000203091968,"tran":"sata","uuid":"4f5e6d7c-8b9a-4c0d-9e1f-2a3b4c5d6e7f"})",
        R"({"fstype":"vfat","hasPermanentMount":false,"hotplug":false,"label":"STICK",)"
        R"("model":"Flash Drive","mountpoint":null,"name":"sdc1","removable":false,)"
        R"("size":16007561216,"tran":"usb","uuid":"A1B2-C3D4"})"}},
      // The data volume inherits through the encrypted container and the volume group; the
      // locked LUKS and idle LVM partitions of the USB disk are left out, its blank one is not.
      {"lvm-on-luks-hotswap-usb.json",
       {"/", "/home", "/mnt/media"},
       {R"({"fstype":"ext4","hasPermanentMount":false,"hotplug":true,"label":"archive",)"
        R"("model":"TW4000 HDD","mountpoint":null,"name":"sda1","removable":false,)"
        R"("size":4000785960960,"tran":"sata","uuid":"a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d"})",
        R"({"fstype":null,"hasPermanentMount":false,"hotplug":true,"label":null,)"
        R"("model":"External USB 3.0","mountpoint":null,"name":"sdb3","removable":false,)"
        R"("size":33836236800,"tran":"usb","uuid":null})",
        R"({"fstype":"ext4","hasPermanentMount":true,"hotplug":false,"label":"media",)"
        R"("model":"TW1000 NVMe SSD","mountpoint":"/mnt/media","name":"vg0-media","removable":false,)"
        R"("size":444524806144,"tran":"nvme","uuid":"2c3d4e5f-6071-4829-ab3c-4d5e6f708192"})"}},
  };
  for (const Case& c : cases) {
    // Adds the fixture name to any failure reported inside this iteration.
    SCOPED_TRACE(c.fixture);
    testing::expect_elements(disks_json(parse_disks(lsblk_fixture(c.fixture), c.permanent_targets)),
                             parsed(c.expected), "name");
  }
}

TEST(DiskProbeTest, FlagsCountOnlyAsJsonTrueAndOtherwiseComeFromTheParent) {
  // sda1's hotplug "0" is no true, but it inherits true from sda; sdb1's "1" strings count as
  // nothing; sdc1 inherits rm true despite its own false.
  const std::string output = R"({"blockdevices": [
      {"name": "sda", "type": "disk", "tran": "sata", "hotplug": true, "rm": false, "children": [
        {"name": "sda1", "type": "part", "fstype": "ext4", "hotplug": "0", "rm": "0"}]},
      {"name": "sdb", "type": "disk", "tran": "sata", "hotplug": false, "rm": false, "children": [
        {"name": "sdb1", "type": "part", "fstype": "ext4", "hotplug": "1", "rm": "1"}]},
      {"name": "sdc", "type": "disk", "tran": "sata", "hotplug": false, "rm": true, "children": [
        {"name": "sdc1", "type": "part", "fstype": "ext4", "hotplug": false, "rm": false}]}]})";
  auto disks = parse_disks(output, {});
  // Two, not three: sdb1 has no true flag of its own or from sdb and no mount point, and its sata
  // transport is not removable.
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0].name, "sda1");
  EXPECT_TRUE(disks[0].hotplug);
  EXPECT_FALSE(disks[0].removable);
  EXPECT_EQ(disks[1].name, "sdc1");  // an own false does not undo the parent's true
  EXPECT_FALSE(disks[1].hotplug);
  EXPECT_TRUE(disks[1].removable);
}

TEST(DiskProbeTest, MembersAreCopiedOrNulledAsReported) {
  // The first partition has no name and only empty or blank members, so each falls back to the
  // disk's value or becomes null, and the trimmed " usb " and " Stick " come out as usb and Stick;
  // the second keeps its own model and transport, NTFS keeps its letter case, and hotplug "yes" is
  // not true.
  const std::string output = R"({"blockdevices": [
      {"type": "disk", "tran": " usb ", "model": " Stick ", "children": [
        {"type": "part", "fstype": "", "label": "", "uuid": "", "mountpoint": "", "model": "  ",
         "tran": ""},
        {"name": 42, "type": "part", "fstype": "NTFS", "model": "Own", "tran": "mmc",
         "hotplug": "yes"}]}]})";
  testing::expect_elements(
      disks_json(parse_disks(output, {})),
      parsed({R"({"fstype":null,"hasPermanentMount":false,"hotplug":false,"label":null,)"
              R"("model":"Stick","mountpoint":null,"name":null,"removable":false,"size":null,)"
              R"("tran":"usb","uuid":null})",
              R"({"fstype":"NTFS","hasPermanentMount":false,"hotplug":false,"label":null,)"
              R"("model":"Own","mountpoint":null,"name":42,"removable":false,"size":null,)"
              R"("tran":"mmc","uuid":null})"}),
      "name");
}

TEST(DiskProbeTest, SizeIsASigned64BitIntegerOrNull) {
  struct Case {
    std::string size_json;
    std::optional<std::int64_t> bytes;
  };
  // Covers signed and unsigned JSON numbers, digit strings with a sign, the first value past
  // INT64_MAX both as a number and as text, and text that is not plain digits; the usb transport
  // keeps each partition, so only its size varies.
  const Case cases[] = {
      {"16008609792", 16008609792},
      {"-1", -1},
      {R"("16008609792")", 16008609792},
      {R"("+512")", 512},
      {R"("-512")", -512},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {R"("9223372036854775808")", std::nullopt},
      {R"("+-5")", std::nullopt},
      {R"("12 GB")", std::nullopt},
      {R"(" 12")", std::nullopt},
      {R"("")", std::nullopt},
      {"1.5", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    auto disks = parse_disks(disk_with_partition("usb", R"("size": )" + c.size_json), {});
    ASSERT_EQ(disks.size(), 1u) << c.size_json;
    EXPECT_EQ(disks[0].size, c.bytes) << c.size_json;
  }
  // A partition with no size member at all also gives nullopt.
  auto absent = parse_disks(disk_with_partition("usb", R"("fstype": "vfat")"), {});
  ASSERT_EQ(absent.size(), 1u);
  EXPECT_EQ(absent[0].size, std::nullopt);
}

TEST(DiskProbeTest, MountPointDecidesForInternalPartitionsAndExcludesSystemFolders) {
  struct Case {
    std::string mountpoint;
    bool internal_kept;
    bool removable_kept;
  };
  // internal_kept is expected on an nvme disk and removable_kept on a usb disk; system mount
  // points drop both, since exclusion is checked before removability.
  const Case cases[] = {
      {"/mnt", true, true},
      {"/mnt2/games", true, true},  // a byte prefix, no separator needed
      {"/var/mnt/games", true, true},
      {"/media/player/stick", true, true},
      {"/run/media/player/card", true, true},
      {"/srv/games", false, true},
      {"/var", false, false},
      {"/sysroot", false, false},
      {"/usr/local/games", false, false},
      {"/boot/efi", false, false},
  };
  for (const Case& c : cases) {
    for (const std::string tran : {"nvme", "usb"}) {
      std::string output =
          disk_with_partition(tran, R"("fstype": "ext4", "mountpoint": ")" + c.mountpoint + R"(")");
      bool expected = tran == "usb" ? c.removable_kept : c.internal_kept;
      EXPECT_EQ(parse_disks(output, {}).size(), expected ? 1u : 0u)
          << c.mountpoint << " on " << tran;
    }
  }
}

TEST(DiskProbeTest, PermanentMountMatchesTheCanonicalMountPoint) {
  // The mount point names the link while the permanent target names the real folder, so the match
  // only holds if the link is resolved.
  const testing::TempFolder temp("disk-probe-");
  const fs::path& dir = temp.path();
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const std::string output =
      disk_with_partition("usb", R"("mountpoint": ")" + (dir / "link").string() + R"(")");
  auto disks = parse_disks(output, {(dir / "real").string()});
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_TRUE(disks[0].has_permanent_mount);
  // An unrelated target leaves the same partition without the flag.
  EXPECT_FALSE(parse_disks(output, {"/elsewhere"}).at(0).has_permanent_mount);
}

TEST(DiskProbeTest, UnexpectedOutputGivesNoDisks) {
  // Each of these fails an early check in parse_disks: blank text, invalid JSON, a top level that
  // is not an object, invalid UTF-8, blockdevices missing or not an array, or an array whose items
  // are not objects.
  for (const char* output : {"", " \n", "not json", "[]", "\xFF", R"({"blockdevices": {}})",
                             R"({"other": []})", R"({"blockdevices": [1, "sda"]})"}) {
    EXPECT_TRUE(parse_disks(output, {}).empty()) << output;
  }
  // A stray value is dropped with everything beneath it; its siblings are still read.
  auto disks = parse_disks(R"({"blockdevices": [{"type": "disk", "tran": "usb", "children":
      ["sdx1", {"name": "sdx2", "type": "part", "children": 3}]}]})",
                           {});
  // sdx2 stays because it inherits usb from the disk; its children member, which is not an array,
  // is simply ignored.
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].name, "sdx2");
}

TEST(DiskProbeTest, ProbeRunsLsblkAndDegradesToNothing) {
  testing::Sandbox sandbox;
  testing::ScopedEnv env;
  // Prepending the sandbox's bin folder makes probe_disks run the sandbox's lsblk.
  env.prepend_path(sandbox.bin_dir());

  const std::string output = lsblk_fixture("handheld-nvme-sd-card.json");
  sandbox.stand_in("lsblk", output);
  auto disks = probe_disks({}, {});
  EXPECT_EQ(disks.size(), 2u);
  // probe_disks must give exactly what parse_disks gives for the same text.
  EXPECT_EQ(disks_json(disks), disks_json(parse_disks(output, {})));
  const testing::Argv expected_args{
      "-J", "-b", "-o", "NAME,SIZE,TYPE,FSTYPE,LABEL,UUID,MOUNTPOINT,TRAN,HOTPLUG,RM,MODEL"};
  EXPECT_EQ(sandbox.calls("lsblk"), std::vector<testing::Argv>{expected_args});

  // Here the same output yields nothing, so a run that does not succeed is ignored whatever it
  // prints.
  sandbox.stand_in("lsblk", output, 1);
  EXPECT_TRUE(probe_disks({}, {}).empty());

  // A PATH holding no lsblk makes the run itself fail, which also gives no disks.
  env.set("PATH", (sandbox.root() / "no-tools").string());
  EXPECT_TRUE(probe_disks({}, {}).empty());
}

}  // namespace
}  // namespace tarnwick::storage

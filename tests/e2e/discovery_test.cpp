// `volumes discover` and `volumes probe`: what the machine offers besides the configured volumes.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/json_fields.h"
#include "support/sandbox.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The mount tree has ext4 at the root with three children: a CIFS share, an exFAT card under
// /run/media and an rpc_pipefs mount; the probe below reports only the CIFS entry as a network
// share.
const char* kFindmnt =
    R"({"filesystems": [{"target": "/", "fstype": "ext4", "source": "/dev/nvme0n1p2", "children": [
  {"target": "/mnt/share", "fstype": "cifs", "source": "//pc/share"},
  {"target": "/run/media/deck/card", "fstype": "exfat", "source": "/dev/mmcblk0p1"},
  {"target": "/var/lib/nfs/rpc_pipefs", "fstype": "rpc_pipefs", "source": "sunrpc"}]}]})";

// One disk holding one partition. The expected disks list holds only the partition, with "tran"
// taken from its parent disk because the partition's own value is null, and "rm" reported as
// "removable".
const char* kLsblk = R"({"blockdevices": [
  {"name": "mmcblk0", "size": 512110190592, "type": "disk", "fstype": null, "label": null, "uuid": null,
   "mountpoint": null, "tran": "mmc", "hotplug": true, "rm": false, "model": null, "children": [
    {"name": "mmcblk0p1", "size": 512109142016, "type": "part", "fstype": "exfat", "label": "card",
     "uuid": "1234-ABCD", "mountpoint": "/run/media/deck/card", "tran": null, "hotplug": true, "rm": false,
     "model": null}]}]})";

class DiscoveryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.stand_in("findmnt", kFindmnt);
    sandbox_.stand_in("lsblk", kLsblk);
    // mountpoint prints nothing and exits nonzero, and the share below is reported unmounted even
    // though findmnt lists it.
    sandbox_.stand_in("mountpoint", "", 32);
    // Steam lookups are pointed at a folder inside the sandbox root.
    sandbox_.set_env("STEAM_ROOT", (sandbox_.root() / "steam").string());
  }

  // Collects each item's "id" in list order, so the candidate comparisons below also check
  // ordering.
  static std::vector<std::string> ids(const Json& items) {
    std::vector<std::string> found;
    for (const Json& item : items) found.push_back(item["id"]);
    return found;
  }

  Sandbox sandbox_;
};

TEST_F(DiscoveryCommands, ProbeWithoutVolumesStillListsWhatTheMachineOffers) {
  Json probe = sandbox_.run_json({"volumes", "probe"});
  EXPECT_EQ(probe["configured"], Json::array());
  EXPECT_EQ(probe["migrationAvailable"], false);
  EXPECT_EQ(probe["migrationUnavailableReason"], "No writable storage locations configured");
  // "internal" is the home Games folder, "smb" comes from the CIFS mount and "usb" from the exFAT
  // card.
  EXPECT_EQ(ids(probe["candidates"]), (std::vector<std::string>{"internal", "smb", "usb"}));
  EXPECT_EQ(probe["candidates"][0]["rootPath"], (sandbox_.home() / "Games").string());

  ASSERT_EQ(probe["networkShares"].size(), 1u);
  // The id "smb_share" and the label "SMB: share" both end in the last part of //pc/share, and
  // rootPath is the mount path plus "_GameData".
  expect_fields(probe["networkShares"][0],
                {{"enabled", true},
                 {"fstype", "cifs"},
                 {"hasPermanentMount", false},
                 {"id", "smb_share"},
                 {"kind", "smb"},
                 {"label", "SMB: share"},
                 {"mountPath", "/mnt/share"},
                 {"mounted", false},
                 {"rootPath", "/mnt/share/_GameData"},
                 {"source", "//pc/share"},
                 {"writable", false}},
                "the share");
  // Elements are matched by "name", so only the partition mmcblk0p1 may appear, not its parent
  // disk.
  expect_elements(
      probe["disks"],
      Json::parse(
          R"([{"fstype": "exfat", "hasPermanentMount": false, "hotplug": true, "label": "card",
                             "model": null, "mountpoint": "/run/media/deck/card", "name": "mmcblk0p1",
                             "removable": false, "size": 512109142016, "tran": "mmc", "uuid": "1234-ABCD"}])"),
      "name");
  // The count covers the whole command, although both the share and the candidates are derived
  // from the mount listing.
  EXPECT_EQ(sandbox_.calls("findmnt").size(), 1u)
      << "the mount listing is fetched once per command";
  // lsblk gets exactly one call with JSON output, sizes in bytes and a fixed column list; changing
  // the columns breaks this expectation.
  EXPECT_EQ(
      sandbox_.calls("lsblk"),
      (std::vector<Argv>{{"-J", "-b", "-o",
                          "NAME,SIZE,TYPE,FSTYPE,LABEL,UUID,MOUNTPOINT,TRAN,HOTPLUG,RM,MODEL"}}));
}

// Saving "usb" at home/Games with a trailing slash removes the "internal" candidate, since it is
// the same folder, and moves the card's candidate to "usb_2" because the id "usb" is taken.
TEST_F(DiscoveryCommands, DiscoverLeavesConfiguredPlacesOutAndShowsTheirState) {
  fs::create_directories(sandbox_.home() / "Games");
  RunResult saved = sandbox_.run(
      {"volumes", "save"}, Json::array({{{"id", "usb"},
                                         {"kind", "local"},
                                         {"root", (sandbox_.home() / "Games").string() + "/"}}})
                               .dump());
  // Asserted so that discover never runs against a failed save.
  ASSERT_EQ(saved.exit_code, 0);
  Json discover = sandbox_.run_json({"volumes", "discover"});
  EXPECT_EQ(ids(discover["candidates"]), (std::vector<std::string>{"smb", "usb_2"}));
  ASSERT_EQ(discover["configured"].size(), 1u);
  // The saved folder exists, so it is reported as mounted and writable.
  EXPECT_EQ(discover["configured"][0]["mounted"], true);
  EXPECT_EQ(discover["configured"][0]["writable"], true);
  // Discover returns only "candidates" and "configured", without the networkShares and disks that
  // probe adds.
  EXPECT_EQ(discover.size(), 2u);
}

// findmnt exits 1 with no output and lsblk prints text that is not JSON. Each failure empties only
// its own list, so only the "internal" candidate, which needs neither tool, remains.
TEST_F(DiscoveryCommands, FailingToolsEmptyOnlyTheirOwnLists) {
  sandbox_.stand_in("findmnt", "", 1);
  sandbox_.stand_in("lsblk", "not json");
  Json probe = sandbox_.run_json({"volumes", "probe"});
  EXPECT_EQ(probe["networkShares"], Json::array());
  EXPECT_EQ(probe["disks"], Json::array());
  EXPECT_EQ(ids(probe["candidates"]), (std::vector<std::string>{"internal"}));
}

}  // namespace
}  // namespace tarnwick::testing

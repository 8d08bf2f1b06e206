// `volumes list` and `volumes save`: the configured volumes with their live state.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/loop_mount.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Each test gets its own Sandbox, so the volumes file, the stubbed tools and their recorded calls
// start empty.
class VolumesCommand : public ::testing::Test {
 protected:
  // The file that `volumes save` writes and that both commands report as "path"; tests compare its
  // bytes directly.
  fs::path volumes_file() const { return sandbox_.config_dir() / "tarnwick-helper/volumes.json"; }
  // Roots under the sandbox exist only where a test creates them, which decides whether a volume
  // counts as writable.
  std::string games(const std::string& name) const { return (sandbox_.root() / name).string(); }

  Sandbox sandbox_;
};

TEST_F(VolumesCommand, ListWithoutFileShowsNoVolumes) {
  Json listed = sandbox_.run_json({"volumes", "list"});
  // With no file, list still names the path it would use and reports migration unavailable for
  // lack of any writable location.
  EXPECT_EQ(listed,
            Json({{"volumes", Json::array()},
                  {"path", volumes_file().string()},
                  {"migrationAvailable", false},
                  {"migrationUnavailableReason", "No writable storage locations configured"}}));
}

TEST_F(VolumesCommand, SaveNormalizesWritesAndReportsLiveState) {
  // mountpoint answers with no output, which both volumes being reported "mounted": true below
  // shows is taken as mounted.
  sandbox_.stand_in("mountpoint", "");  // the card is in
  fs::create_directories(games("internal"));
  fs::create_directories(games("sd/games"));
  // Trimming of id and kind, a blank label falling back to the id, "old/.." and "/./" collapsing,
  // "root" and "rootPath" both accepted, "mount" becoming mountPath, an unknown key dropped, a
  // non-boolean "enabled" ending as true, and an entry with an empty id left out.
  Json input = {{"volumes",
                 {{{"id", " internal "},
                   {"label", " "},
                   {"root", games("internal") + "/old/../"},
                   {"kind", "local"},
                   {"unknown", "dropped"}},
                  {{"id", "sd"},
                   {"label", "SD card"},
                   {"rootPath", games("sd/games")},
                   {"mount", games("sd") + "/./"},
                   {"kind", " SD "},
                   {"enabled", "no"}},
                  {{"id", ""}, {"root", "/nowhere"}}}}};
  // The JSON text goes to the command as its input rather than as an argument.
  Json saved = sandbox_.run_json({"volumes", "save"}, input.dump());

  // Fields with nothing known are stored as null; nlohmann::json keeps object keys sorted, so the
  // dumped text does not depend on this spelling order.
  Json internal = {{"id", "internal"},     {"label", "internal"},
                   {"kind", "local"},      {"rootPath", games("internal")},
                   {"mountPath", nullptr}, {"enabled", true},
                   {"fstype", nullptr},    {"source", nullptr}};
  Json sd = {{"id", "sd"},
             {"label", "SD card"},
             {"kind", "SD"},
             {"rootPath", games("sd/games")},
             {"mountPath", games("sd")},
             {"enabled", true},
             {"fstype", nullptr},
             {"source", nullptr}};
  // The file holds only stored fields, indented by two with a trailing newline, and the third
  // input entry is gone.
  EXPECT_EQ(read_file(volumes_file()), Json({{"volumes", {internal, sd}}}).dump(2) + "\n");

  // Live state is added on output only and never written to the file.
  auto live = [](Json entry) {
    entry["mounted"] = true;
    entry["writable"] = true;
    entry["hasPermanentMount"] = false;
    return entry;
  };
  // Two writable, mounted volumes make migration available, so the reason is null.
  Json expected = {{"volumes", {live(internal), live(sd)}},
                   {"path", volumes_file().string()},
                   {"migrationAvailable", true},
                   {"migrationUnavailableReason", nullptr}};
  Json expected_saved = expected;
  // Save's reply is what list would print, plus "ok": true.
  expected_saved["ok"] = true;
  EXPECT_EQ(saved, expected_saved);
  EXPECT_EQ(sandbox_.run_json({"volumes", "list"}), expected);
}

TEST_F(VolumesCommand, SaveAcceptsABareArray) {
  // A bare array is taken in place of {"volumes": [...]}.
  Json saved = sandbox_.run_json({"volumes", "save"},
                                 R"([{"id": "a", "root": "/nowhere/a", "enabled": false}])");
  ASSERT_EQ(saved["volumes"].size(), 1u);
  EXPECT_EQ(saved["volumes"][0]["enabled"], false);
  // The single volume is disabled and its root does not exist, so no writable location remains.
  EXPECT_EQ(saved["migrationUnavailableReason"], "No writable storage locations configured");
}

TEST_F(VolumesCommand, SaveErrorsLeaveTheFileAlone) {
  // A first valid save makes a file whose bytes every failing case below must leave unchanged.
  sandbox_.run_json({"volumes", "save"}, R"({"volumes": [{"id": "a", "root": "/a"}]})");
  const std::string before = read_file(volumes_file());
  struct Case {
    std::string input, error;
  };
  // The first four fail on shape; the last two parse, but every entry is dropped: a blank id, no
  // id, and a non-object.
  const Case cases[] = {
      {"", "expected {volumes:[...]}"},
      {"not json", "expected {volumes:[...]}"},
      {"{}", "expected {volumes:[...]}"},
      {R"({"volumes": {"id": "a"}})", "expected {volumes:[...]}"},
      {"[]", "at least one volume is required"},
      {R"({"volumes": [{"id": " "}, {"root": "/r"}, 7]})", "at least one volume is required"},
  };
  for (const auto& [input, error] : cases) {
    RunResult result = sandbox_.run({"volumes", "save"}, input);
    // Each failure exits 1, prints nothing on stdout and one prefixed line on stderr.
    EXPECT_EQ(result.exit_code, 1) << input;
    EXPECT_EQ(result.out, "") << input;
    EXPECT_EQ(result.err, "[tarnwick-storage] error: " + error + "\n") << input;
  }
  EXPECT_EQ(read_file(volumes_file()), before);
}

TEST_F(VolumesCommand, SaveKeepsAnUnreadableFileAndRefusesNulCharacters) {
  fs::create_directories(volumes_file().parent_path());
  // A truncated JSON file: save must not fail on it, but move it aside and write afresh.
  std::ofstream(volumes_file()) << "{\"volumes\": [{\"id\": \"a\", ";
  RunResult saved = sandbox_.run({"volumes", "save"}, R"([{"id": "b", "root": "/b"}])");
  EXPECT_EQ(saved.exit_code, 0);
  EXPECT_EQ(saved.err, "[tarnwick-storage] volumes.json could not be read as volumes; kept it as " +
                           volumes_file().string() + ".broken\n");
  EXPECT_EQ(read_file(volumes_file().string() + ".broken"), "{\"volumes\": [{\"id\": \"a\", ");

  const std::string before = read_file(volumes_file());
  RunResult refused =
      sandbox_.run({"volumes", "save"}, R"([{"id": "a", "root": "/tmp/x\u0000y"}])");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "[tarnwick-storage] error: \"root\" of volume entry 1 holds a NUL character\n");
  EXPECT_EQ(read_file(volumes_file()), before);
}

TEST_F(VolumesCommand, SaveKeepsTheFilesPermissionBits) {
  sandbox_.run_json({"volumes", "save"}, R"([{"id": "a", "root": "/a"}])");
  // A mode narrowed to 0600 after the first save must survive a rewrite.
  fs::permissions(volumes_file(), fs::perms::owner_read | fs::perms::owner_write);
  sandbox_.run_json({"volumes", "save"}, R"([{"id": "b", "root": "/b"}])");
  EXPECT_EQ(fs::status(volumes_file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(volumes_file().parent_path())) {
    beside.push_back(entry.path().filename().string());
  }
  std::ranges::sort(beside);
  // Only the file and its lock may remain, so a rewrite through a temporary name must not leave
  // that name behind.
  EXPECT_EQ(beside, (std::vector<std::string>{"volumes.json", "writer.lock"}))
      << "no temporary file is left beside volumes.json";
}

TEST_F(VolumesCommand, NetworkShareTakesItsLiveFilesystemFromFindmnt) {
  const std::string share = games("nas");
  fs::create_directories(share + "/games");
  // Exit status 0 from mountpoint reports the share as mounted.
  sandbox_.stand_in("mountpoint", "", 0);
  // Two mounts share one target, autofs and then nfs4; list must report the nfs4 one, not autofs
  // and not the stored "cifs".
  sandbox_.stand_in(
      "findmnt",
      Json({{"filesystems",
             {{{"target", "/"},
               {"fstype", "ext4"},
               {"source", "/dev/vda"},
               {"children",
                {{{"target", share}, {"fstype", "autofs"}, {"source", "systemd-1"}},
                 {{"target", share}, {"fstype", "nfs4"}, {"source", "nas:/export/games"}}}}}}}})
          .dump());
  sandbox_.run_json({"volumes", "save"}, Json::array({{{"id", "nas"},
                                                       {"kind", "nfs"},
                                                       {"root", share + "/games"},
                                                       {"mount", share},
                                                       {"fstype", "cifs"}}})
                                             .dump());

  // The bare `volumes` command answers as list does.
  Json listed = sandbox_.run_json({"volumes"});
  ASSERT_EQ(listed["volumes"].size(), 1u);
  EXPECT_EQ(listed["volumes"][0]["fstype"], "nfs4");
  EXPECT_EQ(listed["volumes"][0]["source"], "nas:/export/games");
  EXPECT_EQ(listed["volumes"][0]["mounted"], true);
  // A mounted share alone is still one location, so migration stays unavailable for that reason.
  EXPECT_EQ(listed["migrationUnavailableReason"], "Only one storage location configured");

  // findmnt runs once per command; mountpoint is asked about the mount path.
  const Argv findmnt_args{"-J", "-o", "TARGET,FSTYPE,SOURCE"};
  // One findmnt call for the save and one for the listing.
  EXPECT_EQ(sandbox_.calls("findmnt"), (std::vector<Argv>{findmnt_args, findmnt_args}));
  EXPECT_EQ(sandbox_.calls("mountpoint").at(0), (Argv{"-q", share}));
}

TEST_F(VolumesCommand, FailingFindmntKeepsStoredValuesAndMissingShareIsNotMounted) {
  // findmnt failing leaves the stored fstype and source in place; mountpoint's exit status 32
  // makes the mount count as not mounted.
  sandbox_.stand_in("findmnt", "", 1);
  sandbox_.stand_in("mountpoint", "", 32);
  sandbox_.run_json({"volumes", "save"}, R"([{"id": "nas", "kind": "smb", "root": "/nowhere/games",
                                   "mount": "/nowhere", "fstype": "cifs", "source": "//nas/games"}])");
  Json volume = sandbox_.run_json({"volumes", "list"})["volumes"][0];
  EXPECT_EQ(volume["fstype"], "cifs");
  EXPECT_EQ(volume["source"], "//nas/games");
  EXPECT_EQ(volume["mounted"], false);
  // A volume that is not mounted is not writable either.
  EXPECT_EQ(volume["writable"], false);
}

TEST_F(VolumesCommand, RealLoopMountedDiskIsReportedLive) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  // A real ext4 image on a loop device, so findmnt and mountpoint are the system's own.
  auto disk = LoopMount::create(sandbox_.root() / "usb");
  ASSERT_TRUE(disk) << disk.error();
  fs::create_directories(disk->mount_point() / "games");
  // The trailing slash on the mount must not stop it matching findmnt's target.
  sandbox_.run_json({"volumes", "save"},
                    Json::array({{{"id", "usb"},
                                  {"kind", "usb"},
                                  {"root", (disk->mount_point() / "games").string()},
                                  {"mount", disk->mount_point().string() + "/"}}})
                        .dump());

  Json volume = sandbox_.run_json({"volumes", "list"})["volumes"][0];
  EXPECT_EQ(volume["fstype"], "ext4");
  EXPECT_TRUE(volume["source"].get<std::string>().starts_with("/dev/loop")) << volume["source"];
  EXPECT_EQ(volume["mounted"], true);
  EXPECT_EQ(volume["writable"], true);
}

}  // namespace
}  // namespace tarnwick::testing

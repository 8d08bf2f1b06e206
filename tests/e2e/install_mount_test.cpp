// `volumes install-mount`: as root over a private copy of /etc and /mnt, with recording
// stand-ins for systemctl and mount and the real systemd-escape; as a real non-root user through
// a pkexec stand-in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "core/unique_fd.h"
#include "support/killed_run.h"
#include "support/loop_mount.h"
#include "support/private_system.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/tool_step.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kUuid = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
const std::string kErrorPrefix = "[tarnwick-storage] error: ";

struct Ownership {
  unsigned uid = 0;
  unsigned gid = 0;
  unsigned mode = 0;
  bool operator==(const Ownership&) const = default;
};

void PrintTo(const Ownership& owner, std::ostream* out) {
  *out << owner.uid << ":" << owner.gid << " mode " << std::oct << owner.mode;
}

Ownership ownership_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    ADD_FAILURE() << "no " << path;
    return {};
  }
  return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

/// Gives the folder and everything in it to the user.
void give_to(const fs::path& dir, const TestUser& user) {
  ASSERT_TRUE(
      run_tool_step(
          {"chown", "-R", std::to_string(user.uid) + ":" + std::to_string(user.gid), dir.string()})
          .has_value());
}

/// Root in a private namespace: the request's user is a real non-root user of the private
/// /etc, named by PKEXEC_UID as pkexec would; the machine's own /etc and /mnt are compared
/// before and after every test.
class InstallMountAsRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_PRIVATE_SYSTEM();
    machine_before_ = machine_mount_state();
    system_.emplace();
    user_ = system_->add_user("tarnwick-player");
    sandbox_.set_launcher(system_->launcher());
    sandbox_.stand_in("systemctl", "");
    sandbox_.stand_in("mount", "");
    sandbox_.set_env("PKEXEC_UID", std::to_string(user_.uid));
    fs::permissions(sandbox_.root(), fs::perms(0755));
    fs::create_directories(user_config());
    give_to(user_config(), user_);
  }

  void TearDown() override {
    if (system_) {
      EXPECT_EQ(machine_mount_state(), machine_before_) << "the machine's own /etc or /mnt changed";
    }
  }

  /// The requesting user's configuration folder, as the elevation step names it.
  fs::path user_config() const { return sandbox_.root() / "player-config"; }
  fs::path unit(const std::string& name) const { return system_->etc() / "systemd/system" / name; }
  std::string fstab() const { return read_file(system_->etc() / "fstab"); }

  RunResult install(const Json& request) {
    return sandbox_.run({"volumes", "install-mount"}, request.dump());
  }

  /// The request's result, reporting a test failure unless it succeeded with one JSON line.
  Json install_json(const Json& request) {
    return sandbox_.run_json({"volumes", "install-mount"}, request.dump());
  }

  std::vector<Argv> tool_calls() const {
    auto calls = sandbox_.calls("systemctl");
    for (auto& call : sandbox_.calls("mount")) {
      call.insert(call.begin(), "mount");
      calls.push_back(call);
    }
    return calls;
  }

  Sandbox sandbox_;
  std::optional<PrivateSystem> system_;
  TestUser user_;
  std::string machine_before_;
};

TEST_F(InstallMountAsRoot, DiskWithoutAutomountGetsOneFstabLineAndIsMounted) {
  const std::string before = fstab();
  const Json request = {{"kind", " Disk "},
                        {"where", "/mnt/games/"},
                        {"uuid", kUuid},
                        {"fstype", "ext4"},
                        {"label", "Games"},
                        {"configDir", user_config().string()},
                        {"addVolume",
                         {{"id", "games"},
                          {"label", "Games disk"},
                          {"kind", "disk"},
                          {"rootPath", "/mnt/games/Games"},
                          {"mountPath", "/mnt/games"}}}};
  const Json expected = {{"ok", true}, {"unit", "mnt-games"}, {"where", "/mnt/games"}};
  EXPECT_EQ(install_json(request), expected);

  const std::string line =
      std::string("UUID=") + kUuid +
      " /mnt/games ext4 defaults,nofail,noatime,nosuid,nodev,x-gvfs-hide 0 2\n";
  const std::string separator = before.empty() || before.ends_with('\n') ? "" : "\n";
  EXPECT_EQ(fstab(), before + separator + line);
  EXPECT_FALSE(fs::exists(unit("mnt-games.mount")));
  EXPECT_EQ(tool_calls(), std::vector<Argv>({{"daemon-reload"}, {"mount", "/mnt/games"}}));
  EXPECT_EQ(ownership_of(system_->mnt() / "games"), (Ownership{user_.uid, user_.gid, 0755}));

  // Recorded in the user's own list, as the user, readable by the user alone.
  const fs::path volumes = user_config() / "volumes.json";
  EXPECT_EQ(ownership_of(volumes), (Ownership{user_.uid, user_.gid, 0600}));
  EXPECT_EQ(Json::parse(read_file(volumes))["volumes"][0]["rootPath"], "/mnt/games/Games");
  const fs::path own_config = sandbox_.config_dir() / "tarnwick-helper";
  EXPECT_FALSE(fs::exists(own_config / "pending-mount.json")) << "root hands nothing over";
  EXPECT_FALSE(fs::exists(own_config / "tarnwick-storage")) << "root stages no copy";

  // Asked again, the table keeps its one line for the disk.
  EXPECT_EQ(install_json(request), expected);
  EXPECT_EQ(fstab(), before + separator + line);
}

/// The options of the table's line for the mount point: its fourth field.
std::string fstab_options(const std::string& table, const std::string& where) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string source, point, type, options;
    if (fields >> source >> point >> type >> options && point == where) return options;
  }
  ADD_FAILURE() << "no line for " << where << " in\n" << table;
  return "";
}

// A card made on another machine may carry a set-uid-root program or a device file. On a card
// mounted with the options the installer wrote, the program runs as the user who starts it and
// the device cannot be opened; games still run from it.
TEST_F(InstallMountAsRoot, ASetUidProgramOnTheInstalledCardRunsAsItsUser) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  install_json({{"kind", "disk"}, {"where", "/mnt/card"}, {"uuid", kUuid}, {"fstype", "ext4"}});
  const std::string options = fstab_options(fstab(), "/mnt/card");

  auto card = LoopMount::create(sandbox_.root() / "card");
  ASSERT_TRUE(card.has_value()) << card.error();
  const fs::path id = card->mount_point() / "id";
  fs::copy_file("/usr/bin/id", id);
  fs::permissions(id, fs::perms(04755));
  const fs::path device = card->mount_point() / "null";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_TRUE(run_tool_step({"mount", "-o", "remount," + options, card->mount_point().string()})
                  .has_value());

  sandbox_.set_launcher(system_->launcher_as(user_));
  const RunResult effective = sandbox_.run_program(id.string(), {"-u"});
  EXPECT_EQ(effective.exit_code, 0) << effective.err;
  EXPECT_EQ(effective.out, std::to_string(user_.uid) + "\n");
  const core::UniqueFd opened(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(opened.is_open()) << "the card's device file opened";
  EXPECT_EQ(errno, EACCES);
}

// Taking the line as good for this disk would let mount bring up the other device, and the
// volume would be recorded on it. The administrator's mount point stays root's: a refused
// request changes nothing.
TEST_F(InstallMountAsRoot, DiskRefusesAMountPointThatFstabGivesAnotherDevice) {
  const std::string other = "/dev/disk/by-label/old /mnt/games ext4 defaults 0 2\n";
  std::ofstream(system_->etc() / "fstab", std::ios::app) << "\n" << other;
  const std::string before = fstab();
  fs::create_directories(system_->mnt() / "games");
  const Ownership mount_point_before = ownership_of(system_->mnt() / "games");
  const RunResult result = install({{"kind", "disk"},
                                    {"where", "/mnt/games"},
                                    {"uuid", kUuid},
                                    {"addVolume", {{"id", "games"}, {"rootPath", "/mnt/games"}}},
                                    {"configDir", user_config().string()}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            kErrorPrefix + "/etc/fstab already mounts /mnt/games from /dev/disk/by-label/old\n");
  EXPECT_EQ(fstab(), before);
  EXPECT_TRUE(tool_calls().empty());
  EXPECT_FALSE(fs::exists(user_config() / "volumes.json"));
  EXPECT_EQ(ownership_of(system_->mnt() / "games"), mount_point_before);
  EXPECT_EQ(mount_point_before.uid, 0u);
}

TEST_F(InstallMountAsRoot, DiskWithAutomountGetsBothUnitsAndLeavesFstabAlone) {
  const std::string before = fstab();
  // A FAT serial, as SD cards over 32 GB have; the label has a "%" systemd would expand.
  EXPECT_EQ(install_json({{"kind", "disk"},
                          {"where", "/mnt/sdcard"},
                          {"uuid", "1A2B-3C4D"},
                          {"fstype", "exfat"},
                          {"automount", true},
                          {"label", " 100% Orange "}}),
            Json({{"ok", true}, {"unit", "mnt-sdcard"}, {"where", "/mnt/sdcard"}}));

  EXPECT_EQ(read_file(unit("mnt-sdcard.mount")),
            "[Unit]\nDescription=Tarnwick 100%% Orange\n"
            "After=blockdev@dev-disk-by-uuid-1A2B-3C4D.device\n\n"
            "[Mount]\nWhat=/dev/disk/by-uuid/1A2B-3C4D\nWhere=/mnt/sdcard\nType=exfat\n"
            "Options=defaults,nofail,noatime,nosuid,nodev,x-gvfs-hide\n\n[Install]\nWantedBy=multi-"
            "user.target\n");
  EXPECT_EQ(read_file(unit("mnt-sdcard.automount")),
            "[Unit]\nDescription=Automount Tarnwick 100%% Orange\n\n"
            "[Automount]\nWhere=/mnt/"
            "sdcard\nTimeoutIdleSec=0\n\n[Install]\nWantedBy=multi-user.target\n");
  EXPECT_EQ(ownership_of(unit("mnt-sdcard.mount")), (Ownership{0, 0, 0644}));
  EXPECT_EQ(ownership_of(unit("mnt-sdcard.automount")), (Ownership{0, 0, 0644}));
  EXPECT_EQ(fstab(), before);
  EXPECT_EQ(tool_calls(),
            std::vector<Argv>({{"daemon-reload"}, {"enable", "--now", "mnt-sdcard.automount"}}));
}

TEST_F(InstallMountAsRoot, NfsAlwaysGetsAnAutomountUnit) {
  EXPECT_EQ(install_json({{"kind", "nfs"},
                          {"where", "/mnt/nas"},
                          {"source", "nas:2049:/export/games"},
                          {"automount", false},
                          {"label", "two\nlines"}}),
            Json({{"ok", true}, {"unit", "mnt-nas"}, {"where", "/mnt/nas"}}));
  EXPECT_EQ(read_file(unit("mnt-nas.mount")),
            "[Unit]\nDescription=Tarnwick NFS nas\nAfter=network-online.target\n"
            "Wants=network-online.target\n\n[Mount]\nWhat=nas:2049:/export/games\nWhere=/mnt/nas\n"
            "Type=nfs\nOptions=rw,soft,_netdev,nofail,noatime,nosuid,nodev,nfsvers=4.1\n\n"
            "[Install]\nWantedBy=multi-user.target\n");
  EXPECT_NE(read_file(unit("mnt-nas.automount")).find("\nTimeoutIdleSec=300\n"), std::string::npos);
  EXPECT_EQ(tool_calls(),
            std::vector<Argv>({{"daemon-reload"}, {"enable", "--now", "mnt-nas.automount"}}));
}

// The credentials file is named after the escaped unit name, "mnt-my\x2dshare" here, which
// the credentials path pattern refused only after the password was on disk.
TEST_F(InstallMountAsRoot, SmbWithAUserNameWritesAPrivateCredentialsFileOnAHyphenatedPath) {
  EXPECT_EQ(install_json({{"kind", "smb"},
                          {"where", "/mnt/my-share"},
                          {"source", "//nas/games$"},
                          {"smbUser", " player "},
                          {"smbPassword", " p@ss=w0rd % "},
                          {"label", "Games\\"}}),
            Json({{"ok", true}, {"unit", "mnt-my\\x2dshare"}, {"where", "/mnt/my-share"}}));

  const fs::path credentials = system_->etc() / "tarnwick-credentials-mnt-my\\x2dshare";
  EXPECT_EQ(read_file(credentials), "username=player\npassword= p@ss=w0rd % \n");
  EXPECT_EQ(ownership_of(credentials), (Ownership{0, 0, 0600}));
  const std::string ids = ",uid=" + std::to_string(user_.uid) + ",gid=" + std::to_string(user_.gid);
  EXPECT_EQ(read_file(unit("mnt-my\\x2dshare.mount")),
            "[Unit]\nDescription=Tarnwick SMB my-share\nAfter=network-online.target\n"
            "Wants=network-online.target\n\n[Mount]\nWhat=//nas/games$\nWhere=/mnt/my-share\n"
            "Type=cifs\nOptions=credentials=/etc/tarnwick-credentials-mnt-my\\x2dshare" +
                ids +
                ",file_mode=0755,dir_mode=0755,_netdev,nofail,nosuid,nodev\n\n[Install]\nWantedBy="
                "multi-user."
                "target\n");
  EXPECT_EQ(read_file(unit("mnt-my\\x2dshare.automount")),
            "[Unit]\nDescription=Automount Tarnwick SMB my-share\n\n[Automount]\n"
            "Where=/mnt/my-share\nTimeoutIdleSec=300\n\n[Install]\nWantedBy=multi-user.target\n");
  EXPECT_EQ(tool_calls(), std::vector<Argv>({{"daemon-reload"},
                                             {"enable", "--now", "mnt-my\\x2dshare.automount"}}));
}

TEST_F(InstallMountAsRoot, SmbWithANamedCredentialsFileWritesNone) {
  EXPECT_EQ(install_json({{"kind", "smb"},
                          {"where", "/mnt/share"},
                          {"smbSource", "//nas/games"},
                          {"credentialsFile", " /etc/samba/creds "}}),
            Json({{"ok", true}, {"unit", "mnt-share"}, {"where", "/mnt/share"}}));
  EXPECT_FALSE(fs::exists(system_->etc() / "tarnwick-credentials-mnt-share"));
  EXPECT_NE(read_file(unit("mnt-share.mount"))
                .find("\nWhat=//nas/games\n"
                      "Where=/mnt/share\nType=cifs\nOptions=credentials=/etc/samba/creds,"),
            std::string::npos);
}

TEST_F(InstallMountAsRoot, AVolumeThatCannotBeSavedStillLeavesAnInstalledMount) {
  const fs::path roots_only = sandbox_.root() / "roots-config";
  fs::create_directories(roots_only);
  fs::permissions(roots_only, fs::perms(0700));
  std::ofstream(roots_only / "pending-mount.json") << "{}\n";
  EXPECT_EQ(install_json({{"kind", "nfs"},
                          {"where", "/mnt/nas"},
                          {"source", "nas:/export"},
                          {"configDir", roots_only.string()},
                          {"addVolume", {{"id", "nas"}, {"rootPath", "/mnt/nas/Games"}}}}),
            Json({{"ok", true},
                  {"unit", "mnt-nas"},
                  {"where", "/mnt/nas"},
                  {"volumeError",
                   "write volumes.json under " + roots_only.string() + ": Permission denied"}}));
  EXPECT_TRUE(fs::exists(unit("mnt-nas.mount")));
  EXPECT_TRUE(fs::exists(roots_only / "pending-mount.json"));
}

struct HostileCase {
  std::string name;
  Json request;
  std::string error;
};

const std::string kNul("\0", 1);
const Json kDisk = {{"kind", "disk"}, {"where", "/mnt/games"}, {"uuid", kUuid}};
const Json kNfs = {{"kind", "nfs"}, {"where", "/mnt/nas"}, {"source", "nas:/export"}};
const Json kSmb = {{"kind", "smb"},
                   {"where", "/mnt/share"},
                   {"source", "//nas/games"},
                   {"smbUser", "player"},
                   {"smbPassword", "secret"}};

Json with(Json request, const std::string& key, Json value) {
  request[key] = std::move(value);
  return request;
}

Json without(Json request, const std::string& key) {
  request.erase(key);
  return request;
}

std::vector<HostileCase> hostile_cases() {
  const std::string path_error = "mount path must be under /mnt or /var/mnt with a simple name";
  const std::string uuid_error = "disk mount needs a UUID";
  const std::string nfs_error = "NFS source must look like host:/export";
  const std::string smb_error = "SMB source must look like //server/share";
  const std::string credentials_error = "credentials file must be under /etc";
  std::vector<HostileCase> cases = {
      {"WhereNewline", with(kDisk, "where", "/mnt/ga\nmes"), path_error},
      {"WhereEquals", with(kDisk, "where", "/mnt/a=b"), path_error},
      {"WherePercent", with(kDisk, "where", "/mnt/%H"), path_error},
      {"WhereDotDot", with(kDisk, "where", "/mnt/../etc"), path_error},
      {"WhereNul", with(kDisk, "where", "/mnt/ga" + kNul + "mes"), path_error},
      {"WhereNonAscii", with(kDisk, "where", "/mnt/g\u00e4mes"), path_error},
      {"WhereTooLong", with(kDisk, "where", "/mnt/" + std::string(33, 'a')), path_error},
      {"WhereNumber", with(kDisk, "where", 5), path_error},
      {"WhereMissing", without(kDisk, "where"), path_error},
      {"FstypeNewline", with(kDisk, "fstype", "ext4\nx-systemd.x"), "invalid filesystem type"},
      {"FstypeEquals", with(kDisk, "fstype", "ext4=1"), "invalid filesystem type"},
      {"FstypePercent", with(kNfs, "fstype", "%n"), "invalid filesystem type"},
      {"FstypeNul", with(kDisk, "fstype", "ext4" + kNul), "invalid filesystem type"},
      {"FstypeNonAscii", with(kDisk, "fstype", "\u00e9xt4"), "invalid filesystem type"},
      {"FstypeTooLong", with(kSmb, "fstype", std::string(17, 'x')), "invalid filesystem type"},
      {"KindNewline", with(kDisk, "kind", "disk\nx"), "unknown mount kind: disk\nx"},
      {"KindPercent", with(kDisk, "kind", "%"), "unknown mount kind: %"},
      {"KindDotDot", with(kDisk, "kind", ".."), "unknown mount kind: .."},
      {"KindNonAscii", with(kDisk, "kind", "D\u00cfSK"), "unknown mount kind: d\u00efsk"},
      {"KindNumber", with(kDisk, "kind", 1), "unknown mount kind: "},
      {"UuidNewline", with(kDisk, "uuid", std::string(kUuid) + "\n/dev/sda1"), uuid_error},
      {"UuidEquals", with(kDisk, "uuid", "1A2B=3C4D"), uuid_error},
      {"UuidPercent", with(kDisk, "uuid", "1A2B-3C4%"), uuid_error},
      {"UuidDotDot", with(kDisk, "uuid", "../../sda1"), uuid_error},
      {"UuidNul", with(kDisk, "uuid", "1A2B-3C4D" + kNul), uuid_error},
      {"UuidNonAscii", with(kDisk, "uuid", "1A2B-3C4\u0661"), uuid_error},
      {"UuidTooLong", with(kDisk, "uuid", std::string(kUuid) + "0"), uuid_error},
      {"UuidArray", with(kDisk, "uuid", Json::array({kUuid})), uuid_error},
      {"NfsSourceNewline", with(kNfs, "source", "nas:/export\nWhat=/dev/sda1"), nfs_error},
      {"NfsSourceEquals", with(kNfs, "source", "nas:/ex=port"), nfs_error},
      {"NfsSourcePercent", with(kNfs, "source", "nas:/%h"), nfs_error},
      {"NfsSourceNul", with(kNfs, "source", "nas:/export" + kNul), nfs_error},
      {"NfsSourceNonAsciiPort", with(kNfs, "source", "nas:\u0662\u0660\u0664\u0669:/export"),
       nfs_error},
      {"NfsSourceObject", with(kNfs, "source", Json::object()), nfs_error},
      {"SmbSourceNewline", with(kSmb, "source", "//nas/games\nx"), smb_error},
      {"SmbSourceEquals", with(kSmb, "source", "//nas/ga=mes"), smb_error},
      {"SmbSourcePercent", with(kSmb, "source", "//nas/%i"), smb_error},
      {"SmbSourceDotDot", with(kSmb, "source", "//nas/../etc"), smb_error},
      {"SmbSourceNonAscii", with(kSmb, "source", "//n\u00e4s/games"), smb_error},
      {"SmbUserNewline", with(kSmb, "smbUser", "player\npassword=other"),
       "SMB user name must not contain control characters"},
      {"SmbUserNul", with(kSmb, "smbUser", "player" + kNul),
       "SMB user name must not contain control characters"},
      {"SmbPasswordNewline", with(kSmb, "smbPassword", "secret\ndomain=EVIL"),
       "SMB password must not contain a line break or NUL"},
      {"SmbPasswordNul", with(kSmb, "smbPassword", "sec" + kNul + "ret"),
       "SMB password must not contain a line break or NUL"},
      {"SmbWithoutCredentials", without(without(kSmb, "smbUser"), "smbPassword"),
       "SMB mount needs a credentials file or username"},
      {"SmbUserNumber", with(without(kSmb, "smbPassword"), "smbUser", 7),
       "SMB mount needs a credentials file or username"},
      // systemd cannot load a unit with a megabyte-long line; the request is refused before
      // any file is written.
      {"LabelTooLong", with(kNfs, "label", std::string(1100000, 'x')),
       "label is longer than 255 characters"},
  };
  const Json named = without(without(kSmb, "smbUser"), "smbPassword");
  for (const auto& [name, file] :
       std::vector<std::pair<std::string, std::string>>{{"CredentialsDotDot", "/etc/../root/creds"},
                                                        {"CredentialsNewline", "/etc/creds\nx"},
                                                        {"CredentialsEquals", "/etc/creds,uid=0"},
                                                        {"CredentialsPercent", "/etc/%u"},
                                                        {"CredentialsNul", "/etc/creds" + kNul},
                                                        {"CredentialsNonAscii", "/etc/cr\u00e9ds"},
                                                        {"CredentialsOutsideEtc", "/root/creds"}}) {
    cases.push_back({name, with(named, "credentialsFile", file), credentials_error});
  }
  return cases;
}

// Each refused with its message, nothing written under /etc, no mount point made and no tool
// run: every check comes before the first change.
TEST_F(InstallMountAsRoot, HostileRequestsAreRefusedWithoutTouchingEtc) {
  const std::string etc_before = system_->etc_snapshot();
  for (const HostileCase& hostile : hostile_cases()) {
    const RunResult result = install(hostile.request);
    EXPECT_EQ(result.exit_code, 1) << hostile.name;
    EXPECT_EQ(result.out, "") << hostile.name;
    EXPECT_EQ(result.err, kErrorPrefix + hostile.error + "\n") << hostile.name;
    EXPECT_EQ(system_->etc_snapshot(), etc_before) << hostile.name;
    EXPECT_TRUE(fs::is_empty(system_->mnt())) << hostile.name;
  }
  EXPECT_TRUE(tool_calls().empty());
}

TEST_F(InstallMountAsRoot, InputThatIsNoRequestIsRefusedFirst) {
  struct Case {
    std::string input, error;
  };
  const Case cases[] = {
      {"{\"kind\": \"disk\",",
       "invalid mount spec JSON: parse error at line 1, column 17: syntax "
       "error while parsing object key - unexpected end of input; expected "
       "string literal"},
      {"[{\"kind\": \"disk\"}]", "expected a JSON object"},
  };
  for (const auto& [input, error] : cases) {
    const RunResult result = sandbox_.run({"volumes", "install-mount"}, input);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, kErrorPrefix + error + "\n");
  }
  EXPECT_TRUE(fs::is_empty(system_->mnt()));
}

struct ExistingDefinitionCase {
  std::string name;
  Json request;
  std::string file;  ///< relative to /etc
  std::string text;  ///< what the administrator wrote there
  std::string error;
};

// Any kind, by a unit or an fstab line: what mounts another source there stays as it is, and
// nothing of the request is written, the SMB password included. What mounts the same source,
// as the request's own files from before do, is the request's to replace.
TEST_F(InstallMountAsRoot, OnlyDefinitionsOfTheSameSourceAreReplaced) {
  const std::vector<ExistingDefinitionCase> cases = {
      {"NfsOverAUnit", kNfs, "systemd/system/mnt-nas.mount",
       "[Mount]\nWhat=/dev/sdb1\nWhere=/mnt/nas\n",
       "/etc/systemd/system/mnt-nas.mount already mounts /mnt/nas from /dev/sdb1"},
      {"NfsOverAnFstabLine", kNfs, "fstab", "nas:/other /mnt/nas/ nfs defaults 0 0\n",
       "/etc/fstab already mounts /mnt/nas from nas:/other"},
      {"SmbOverAnFstabLine", kSmb, "fstab",
       "//other/games /mnt/share cifs credentials=/etc/other 0 0\n",
       "/etc/fstab already mounts /mnt/share from //other/games"},
      {"DiskUnitsOverAnotherDisksUnit", with(kDisk, "automount", true),
       "systemd/system/mnt-games.mount", "[Mount]\nWhat=/dev/disk/by-uuid/1A2B-3C4D\n",
       "/etc/systemd/system/mnt-games.mount already mounts /mnt/games from "
       "/dev/disk/by-uuid/1A2B-3C4D"},
      {"DiskLineOverAShareUnit", kDisk, "systemd/system/mnt-games.mount",
       "[Mount]\nWhat=nas:/export\n",
       "/etc/systemd/system/mnt-games.mount already mounts /mnt/games from nas:/export"},
  };
  const std::string fstab_before = fstab();
  for (const ExistingDefinitionCase& existing : cases) {
    const fs::path file = system_->etc() / existing.file;
    std::ofstream(file, std::ios::app) << "\n" << existing.text;
    const std::string etc_before = system_->etc_snapshot();
    Json request = with(existing.request, "configDir", user_config().string());
    request["addVolume"] = {{"id", "data"}, {"rootPath", request["where"]}};

    const RunResult result = install(request);
    EXPECT_EQ(result.exit_code, 1) << existing.name;
    EXPECT_EQ(result.out, "") << existing.name;
    EXPECT_EQ(result.err, kErrorPrefix + existing.error + "\n") << existing.name;
    EXPECT_EQ(system_->etc_snapshot(), etc_before) << existing.name;

    std::ofstream(system_->etc() / "fstab", std::ios::trunc) << fstab_before;
    fs::remove(unit("mnt-nas.mount"));
    fs::remove(unit("mnt-games.mount"));
  }
  EXPECT_TRUE(tool_calls().empty());
  EXPECT_FALSE(fs::exists(user_config() / "volumes.json"));

  std::ofstream(unit("mnt-nas.mount")) << "[Mount]\nWhat=nas:/export\nWhere=/mnt/nas\nType=nfs4\n";
  const Json installed = {{"ok", true}, {"unit", "mnt-nas"}, {"where", "/mnt/nas"}};
  EXPECT_EQ(install_json(with(kNfs, "label", "First")), installed);
  EXPECT_EQ(install_json(with(kNfs, "label", "Second")), installed);
  EXPECT_NE(read_file(unit("mnt-nas.mount")).find("\nDescription=Tarnwick NFS Second\n"),
            std::string::npos);
}

struct ActivationFailureCase {
  std::string name;
  Json request;
  std::string unit;
  std::string tool, script;  ///< the stand-in that fails, and how
  std::string written;       ///< a file of the request's, relative to /etc, that stays
  std::string error;
};

// The files stay for the user to mend what failed and ask again; no volume is recorded on a
// mount that is not up.
TEST_F(InstallMountAsRoot, AFailedSystemctlOrMountIsTheResultsError) {
  const std::vector<ActivationFailureCase> cases = {
      {"Reload", kNfs, "mnt-nas", "systemctl",
       "echo 'Failed to reload daemon: Access denied' >&2; exit 1", "systemd/system/mnt-nas.mount",
       "systemctl daemon-reload failed: Failed to reload daemon: Access denied"},
      {"Enable", kSmb, "mnt-share", "systemctl",
       "[ \"$1\" = enable ] || exit 0\n"
       "echo 'Failed to enable unit: Unit mnt-share.automount is masked.' >&2; exit 1",
       "tarnwick-credentials-mnt-share",
       "systemctl enable --now mnt-share.automount failed: Failed to enable unit: Unit "
       "mnt-share.automount is masked."},
      {"Mount", kDisk, "mnt-games", "mount",
       "echo \"mount: $1: special device does not exist.\" >&2; echo more >&2; exit 32", "fstab",
       "mount /mnt/games failed: mount: /mnt/games: special device does not exist."},
  };
  for (const ActivationFailureCase& failure : cases) {
    sandbox_.stand_in("systemctl", "");
    sandbox_.stand_in("mount", "");
    sandbox_.stand_in_script(failure.tool, failure.script);
    Json request = with(failure.request, "configDir", user_config().string());
    request["addVolume"] = {{"id", "data"}, {"rootPath", request["where"]}};

    EXPECT_EQ(install_json(request), Json({{"error", failure.error},
                                           {"ok", false},
                                           {"unit", failure.unit},
                                           {"where", request["where"]}}))
        << failure.name;
    EXPECT_TRUE(fs::exists(system_->etc() / failure.written)) << failure.name;
  }
  EXPECT_NE(fstab().find(std::string("UUID=") + kUuid + " /mnt/games "), std::string::npos);
  EXPECT_FALSE(fs::exists(user_config() / "volumes.json"));
}

/// <dir>/tarnwick-storage, a copy of the program under test (mode 0755, the test's own).
fs::path copy_program_into(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path copy = dir / "tarnwick-storage";
  fs::copy_file(TARNWICK_PROGRAM, copy);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

/// A copy of the program in a folder only root may change, as the package installs it in
/// /usr/bin; removed with its folder.
class RootOwnedProgram {
 public:
  RootOwnedProgram() {
    fs::permissions(dir_.path(), fs::perms(0755));
    path_ = copy_program_into(dir_.path());
  }
  RootOwnedProgram(const RootOwnedProgram&) = delete;
  RootOwnedProgram& operator=(const RootOwnedProgram&) = delete;

  const fs::path& path() const { return path_; }

 private:
  TempFolder dir_{"tarnwick-installed-"};
  fs::path path_;
};

/// A real non-root user in the private namespace, whose pkexec is a stand-in: it records what
/// it was given (its arguments, its standard input, the hand-over file's mode and owner while
/// it runs) and ends as the test tells it. The user runs a copy of the program in the sandbox,
/// which is the user's own: the build folder may lie where others cannot reach (a checkout in
/// a private home), and a program its user can change is staged before pkexec runs it.
class InstallMountAsUser : public InstallMountAsRoot {
 protected:
  void SetUp() override {
    InstallMountAsRoot::SetUp();
    if (IsSkipped()) return;
    sandbox_.set_program(copy_program_into(sandbox_.root() / "build"));
    sandbox_.set_launcher(system_->launcher_as(user_));
    sandbox_.unset_env("PKEXEC_UID");
    sandbox_.set_env("DISPLAY", ":0");
    sandbox_.set_env("XDG_RUNTIME_DIR", "/run/user/" + std::to_string(user_.uid));
    fs::create_directories(seen());
    sandbox_.stand_in_script("pkexec", "seen=" + seen().string() + "\n" +
                                           "pending=" + pending().string() + "\n" +
                                           R"sh(stat -c '%a %u' "$pending" > "$seen/pending"
cat > "$seen/stdin"
cat "$seen/reply-out"
cat "$seen/reply-err" >&2
exit "$(cat "$seen/reply-status")"
)sh");
    reply(0,
          R"({"ok":true,"unit":"mnt-games","where":"/mnt/games"})"
          "\n",
          "");
    give_to(sandbox_.root(), user_);
  }

  fs::path seen() const { return sandbox_.root() / "pkexec-seen"; }
  fs::path own_config() const { return sandbox_.config_dir() / "tarnwick-helper"; }
  fs::path pending() const { return own_config() / "pending-mount.json"; }
  fs::path staged() const { return own_config() / "tarnwick-storage"; }

  /// How the pkexec stand-in ends next.
  void reply(int status, const std::string& out, const std::string& err) {
    std::ofstream(seen() / "reply-status") << status;
    std::ofstream(seen() / "reply-out") << out;
    std::ofstream(seen() / "reply-err") << err;
  }

  Argv expected_pkexec_call() const {
    return {
        "/usr/bin/env",    "DISPLAY=:0", "XDG_RUNTIME_DIR=/run/user/" + std::to_string(user_.uid),
        staged().string(), "volumes",    "install-mount"};
  }
};

struct OutcomeCase {
  std::string name;
  int status;
  std::string out, err;
  int exit_code;
  std::string expected_out, expected_err;
};

TEST_F(InstallMountAsUser, HandsTheRequestToTheStagedCopyAndRelaysEveryOutcome) {
  const std::vector<OutcomeCase> outcomes = {
      {"Installed", 0, "{\"ok\":true,\"unit\":\"mnt-games\",\"where\":\"/mnt/games\"}\n", "", 0,
       "{\"ok\":true,\"unit\":\"mnt-games\",\"where\":\"/mnt/games\"}\n", ""},
      {"ChildRefused", 1, "",
       "[tarnwick-storage] error: mount path must be under /mnt or /var/mnt with a simple name\n",
       1, "", kErrorPrefix + "mount path must be under /mnt or /var/mnt with a simple name\n"},
      {"Dismissed", 126, "", "Error executing command as another user: Request dismissed\n", 1, "",
       kErrorPrefix + "Error executing command as another user: Request dismissed\n"},
      {"FailedOnStdoutOnly", 1, "something went wrong\n", "", 1, "",
       kErrorPrefix + "something went wrong\n"},
      {"FailedSilently", 1, "", "", 1, "", kErrorPrefix + "pkexec failed\n"},
      {"NotJson", 0, "done\n", "", 1, "",
       kErrorPrefix + "pkexec child returned invalid JSON: parse error at line 1, column 1: syntax "
                      "error while parsing value - invalid literal; last read: 'd'\n"},
  };
  const Json request = {{"kind", "smb"},       {"where", "/mnt/share"},   {"source", "//nas/games"},
                        {"smbUser", "player"}, {"smbPassword", "secret"}, {"uid", 0}};
  Json handed = request;
  handed["configDir"] = own_config().string();
  handed["gid"] = user_.gid;  // `uid` 0 stays as the request gave it
  const std::string etc_before = system_->etc_snapshot();

  for (const OutcomeCase& outcome : outcomes) {
    reply(outcome.status, outcome.out, outcome.err);
    const RunResult result = install(request);
    EXPECT_EQ(result.exit_code, outcome.exit_code) << outcome.name;
    EXPECT_EQ(result.out, outcome.expected_out) << outcome.name;
    EXPECT_EQ(result.err, outcome.expected_err) << outcome.name;

    EXPECT_EQ(read_file(seen() / "stdin"), handed.dump(2) + "\n") << outcome.name;
    EXPECT_EQ(read_file(seen() / "pending"), "600 " + std::to_string(user_.uid) + "\n")
        << outcome.name;
    EXPECT_FALSE(fs::exists(pending())) << outcome.name << ": the password stayed on disk";
  }
  EXPECT_EQ(sandbox_.calls("pkexec"), std::vector<Argv>(outcomes.size(), expected_pkexec_call()));
  EXPECT_EQ(read_file(staged()), read_file(TARNWICK_PROGRAM));
  EXPECT_EQ(ownership_of(staged()), (Ownership{user_.uid, user_.gid, 0755}));
  EXPECT_EQ(ownership_of(own_config()).mode, 0700u);
  EXPECT_EQ(system_->etc_snapshot(), etc_before);
}

// Run from where the user cannot change it, the program itself is what pkexec runs (and what
// the polkit action names); a copy the user could replace before pkexec starts it is not made.
TEST_F(InstallMountAsUser, AProgramTheUserCannotChangeIsRunByPkexecItselfAndNothingIsStaged) {
  const RootOwnedProgram installed;
  sandbox_.set_program(installed.path());
  const Json request = {{"kind", "nfs"}, {"where", "/mnt/nas"}, {"source", "nas:/export"}};
  EXPECT_EQ(sandbox_.run_json({"volumes", "install-mount"}, request.dump()),
            Json({{"ok", true}, {"unit", "mnt-games"}, {"where", "/mnt/games"}}));

  EXPECT_EQ(sandbox_.calls("pkexec"),
            std::vector<Argv>({{installed.path().string(), "volumes", "install-mount"}}));
  EXPECT_EQ(Json::parse(read_file(seen() / "stdin"))["configDir"], own_config().string());
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(pending()));
}

/// The number a stand-in wrote to `file`, once the whole line is there; -1 after 60 seconds.
pid_t pid_written_to(const fs::path& file) {
  for (int tries = 0; tries < 1200; ++tries) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.ends_with('\n')) return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

/// Runs the program installed where the user cannot change it (nothing to stage: each run
/// reaches pkexec sooner), with a pkexec that tells the test whom to signal and then waits
/// under a name the test can look for.
class InstallMountAsUserWhilePkexecWaits : public InstallMountAsUser {
 protected:
  void SetUp() override {
    InstallMountAsUser::SetUp();
    if (IsSkipped()) return;
    sandbox_.set_program(installed_.path());
    sandbox_.stand_in_script("pkexec", "echo \"$PPID\" > '" + program_pid().string() +
                                           "'\nexec -a '" + waiting() + "' sleep 60\n");
  }

  fs::path program_pid() const { return seen() / "program-pid"; }
  std::string waiting() const { return "pkexec-waiting-in-" + seen().string(); }

  /// Starts a request with a password; returns the running program's id once pkexec waits.
  pid_t start_request(std::future<RunResult>& run) {
    fs::remove(program_pid());
    run = std::async(std::launch::async, [this] { return install(kSmb); });
    return pid_written_to(program_pid());
  }

  RootOwnedProgram installed_;
};

// Told to stop while the password dialog waits, by any signal that would end it and that it can
// catch, a crash's included, the program takes the password off the disk and ends pkexec, then
// exits as a shell reports a program the signal ended.
TEST_F(InstallMountAsUserWhilePkexecWaits, ItsEndingSignalsLeaveNeitherThePasswordNorPkexec) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGPIPE, SIGRTMIN}) {
    SCOPED_TRACE(::strsignal(signal));
    std::future<RunResult> run;
    const pid_t program = start_request(run);
    ASSERT_GT(program, 0) << "pkexec was never started";
    EXPECT_TRUE(fs::exists(pending())) << "the hand-over file is there while pkexec waits";
    ASSERT_EQ(::kill(program, signal), 0);

    const RunResult result = run.get();
    EXPECT_EQ(result.exit_code, 128 + signal);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(pending())) << "the password stayed on disk";
    EXPECT_EQ(processes_still_running(waiting()), std::vector<std::string>());
  }
}

// Killed outright, the program cannot take the password off the disk; the next command of any
// kind does, but never while the request that wrote it still waits on it.
TEST_F(InstallMountAsUserWhilePkexecWaits, AHandOverFileNoRequestWaitsOnGoesWithTheNextCommand) {
  Argv launcher = {"/bin/sh", "-c", "\"$@\" || :", "sh"};  // the killed request's run ends well
  const Argv as_user = system_->launcher_as(user_);
  launcher.insert(launcher.end(), as_user.begin(), as_user.end());
  sandbox_.set_launcher(launcher);
  std::future<RunResult> run;
  const pid_t program = start_request(run);
  ASSERT_GT(program, 0) << "pkexec was never started";

  const RunResult meanwhile = sandbox_.run({"volumes"});
  EXPECT_EQ(meanwhile.exit_code, 0) << meanwhile.err;
  EXPECT_TRUE(fs::exists(pending())) << "removed while its request waits";
  ASSERT_EQ(::kill(program, SIGKILL), 0);
  run.get();
  EXPECT_TRUE(fs::exists(pending())) << "nothing can catch SIGKILL";
  EXPECT_EQ(processes_still_running(waiting()), std::vector<std::string>());

  const RunResult next = sandbox_.run({"volumes"});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_FALSE(fs::exists(pending())) << "the password stayed on disk";
  EXPECT_EQ(ownership_of(own_config()).mode, 0700u);
}

TEST_F(InstallMountAsUser, WithoutPkexecTheUserIsToldAndNothingStays) {
  sandbox_.set_env("PATH", (sandbox_.root() / "no-tools").string());
  const RunResult result =
      install({{"kind", "nfs"}, {"where", "/mnt/nas"}, {"source", "nas:/export"}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(
      result.err,
      kErrorPrefix + "pkexec is not available; install polkit or create the mount yourself\n");
  EXPECT_FALSE(fs::exists(pending()));
}

// The whole way: what the desktop user's process hands over is what root installs from, for
// that user, with the password gone from the user's folder afterwards.
TEST_F(InstallMountAsUser, TheHandedOverRequestInstallsAsRootForTheUser) {
  const Json request = {
      {"kind", "smb"},
      {"where", "/mnt/share"},
      {"source", "//nas/games"},
      {"smbUser", "player"},
      {"smbPassword", "secret"},
      {"addVolume", {{"id", "share"}, {"kind", "smb"}, {"rootPath", "/mnt/share/Games"}}}};
  EXPECT_EQ(sandbox_.run_json({"volumes", "install-mount"}, request.dump()),
            Json({{"ok", true}, {"unit", "mnt-games"}, {"where", "/mnt/games"}}));
  const std::string handed = read_file(seen() / "stdin");

  sandbox_.set_launcher(system_->launcher());
  sandbox_.set_env("PKEXEC_UID", std::to_string(user_.uid));
  EXPECT_EQ(sandbox_.run_json({"volumes", "install-mount"}, handed),
            Json({{"ok", true}, {"unit", "mnt-share"}, {"where", "/mnt/share"}}));
  EXPECT_EQ(read_file(system_->etc() / "tarnwick-credentials-mnt-share"),
            "username=player\npassword=secret\n");
  const fs::path volumes = own_config() / "volumes.json";
  EXPECT_EQ(ownership_of(volumes), (Ownership{user_.uid, user_.gid, 0600}));
  EXPECT_EQ(Json::parse(read_file(volumes))["volumes"][0]["id"], "share");
  EXPECT_FALSE(fs::exists(pending()));
}

}  // namespace
}  // namespace tarnwick::testing

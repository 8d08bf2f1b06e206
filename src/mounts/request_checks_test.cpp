/*
 * Tests the request checks from a table: each CheckCase names a check, the values it must accept,
 * the values it must refuse and the one message every refusal must carry. A single parameterized
 * test walks both lists for each case. check_kind and check_smb_login, whose signatures differ,
 * get their own tests. The refused values sit at the limits: one character too long, letters and
 * digits outside ASCII, line breaks, NUL bytes and separators such as "=", "," and "%".
 */
#include "mounts/request_checks.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarnwick::mounts {
namespace {

using Check = std::function<core::Result<void>(std::string_view)>;

// One row of the table; message is the exact text expected for every value in refused.
struct CheckCase {
  std::string name;
  Check check;
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
  std::string message;
};

// Lets gtest print the case by its name instead of dumping the std::function and the vectors.
void PrintTo(const CheckCase& check, std::ostream* out) { *out << check.name; }

class RequestCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RequestCheck, AcceptsOnlyWhatFitsAndSaysWhy) {
  const CheckCase& check = GetParam();
  for (const std::string& value : check.accepted) {
    const auto result = check.check(value);
    // On a wrong refusal the printed error tells which rule refused the value.
    EXPECT_TRUE(result.has_value()) << ::testing::PrintToString(value) << ": " << result.error();
  }
  for (const std::string& value : check.refused) {
    const auto result = check.check(value);
    // ASSERT, so the next line never reads error() from a success; it also ends the whole case at
    // the first value that was wrongly accepted.
    ASSERT_FALSE(result.has_value()) << ::testing::PrintToString(value);
    EXPECT_EQ(result.error().message(), check.message) << ::testing::PrintToString(value);
  }
}

// A string of one NUL character; built from "\0" without the length it would be empty.
const std::string kNul("\0", 1);

std::string repeated(std::string_view text, std::size_t times) {
  std::string joined;
  for (std::size_t i = 0; i < times; ++i) joined.append(text);
  return joined;
}

// The last argument names each instance after CheckCase::name, so a failure reports e.g.
// Mounts/RequestCheck.AcceptsOnlyWhatFitsAndSaysWhy/MountPath.
INSTANTIATE_TEST_SUITE_P(
    Mounts, RequestCheck,
    ::testing::Values(
        CheckCase{"MountPath",
                  check_mount_path,
                  {"/mnt/games", "/var/mnt/sd1/Games", "/mnt/a", "/mnt/my-share", "/mnt/0_x",
                   "/mnt/" + std::string(32, 'a'), "/mnt/a/" + std::string(32, 'b')},
                  {"",
                   "/mnt",
                   "/mnt/",
                   "/media/games",
                   "/mnt/a/b/c",
                   "/mnt/-x",
                   "/mnt/_x",
                   "/mnt/my games",
                   "/mnt/" + std::string(33, 'a'),
                   "/mnt/..",
                   "/mnt/a/..",
                   "/mnt/a..b",
                   "/mnt/g\u00e4mes",
                   "/mnt/\u0661",
                   "/mnt/games\n",
                   "/mnt/ga\nmes",
                   "/mnt/games" + kNul,
                   "/mnt/x=y",
                   "/mnt/100%",
                   "mnt/games",
                   "//mnt/games",
                   "/var/mnt",
                   "/mnt/games/"},
                  "mount path must be under /mnt or /var/mnt with a simple name"},
        CheckCase{"FileSystemType",
                  check_fstype,
                  {"auto", "ext4", "btrfs", "exfat", "fuse.sshfs", "ntfs3", "a+b_c-d.e",
                   std::string(16, 'x')},
                  {"", std::string(17, 'x'), "ext4 ", "ext4,rw", "ext=4", "ext%", "ext4\n",
                   "\u00e9xt4", "ext" + kNul, "../x"},
                  "invalid filesystem type"},
        CheckCase{
            "Uuid",
            check_uuid,
            {"0a1b2c3d-4e5f-6789-abcd-ef0123456789", "0A1B2C3D-4E5F-6789-ABCD-EF0123456789",
             "1A2B-3C4D", "1a2b-3c4d", "0123456789ABCDEF", "0123456789abcdef"},
            {"", "0a1b2c3d-4e5f-6789-abcd-ef012345678", "0a1b2c3d-4e5f-6789-abcd-ef01234567890",
             "0a1b2c3d4e5f6789abcdef0123456789", "1A2B3C4D", "1A2B-3C4", "1A2B-3C4D-",
             "0123456789ABCDE", "0123456789ABCDEF0", "1A2B-3C4G", "1A2B-3C4D\n", "1A2B=3C4D",
             "%A2B-3C4D", "\uff11A2B-3C4D", "1A2B-3C4D" + kNul},
            "disk mount needs a UUID"},
        CheckCase{"NfsSource",
                  check_nfs_source,
                  {"nas.local:/export/games", "nas:2049:/export", "10.0.0.2://", "nas:/a/b-c_d.e"},
                  {"", "nas", "nas:/", "nas:export", "nas/export", ":/export", "nas:/export games",
                   "nas:/export,rw", "nas:/ex=port", "nas:/100%", "nas:\u0662\u0660:/export",
                   "nas:/exp\u00f6rt", "nas:/export\n", "nas:/ex\nport", "nas:/x" + kNul,
                   "n\u00e4s:/export"},
                  "NFS source must look like host:/export"},
        CheckCase{"SmbSource",
                  check_smb_source,
                  {"//nas/games", "//nas.local/Games$", "//10.0.0.2/a-b_c.d"},
                  {"", "nas/games", "//nas", "//nas/", "//nas/games/sub", "\\\\nas\\games",
                   "//nas/my games", "//nas/ga=mes", "//nas/100%", "//nas/g\u00e4mes",
                   "//nas/games\n", "//nas/games" + kNul, "//n..as/g/..", "smb://nas/games"},
                  "SMB source must look like //server/share"},
        CheckCase{"CredentialsFile",
                  check_credentials_file,
                  {"/etc/samba/creds", "/etc/.creds", "/etc/a/b/c-d_e.f", "/etc/..hidden"},
                  {"", "/root/creds", "/etc", "/etc/", "/etc/../root/creds", "/etc/samba/../../x",
                   "/etc/..", "etc/creds", "/etc/my creds", "/etc/cred,uid=0", "/etc/c=x",
                   "/etc/100%", "/etc/cr\u00e9ds", "/etc/creds\n", "/etc/cr" + kNul,
                   "/etc/tarnwick-credentials-mnt-my\\x2dshare"},
                  "credentials file must be under /etc"},
        // Characters, not bytes: 255 two-byte and four-byte characters still fit.
        CheckCase{"Label",
                  check_label,
                  {"", "Games", std::string(255, 'x'), repeated("\u00e4", 255),
                   repeated("\U0001F3AE", 255)},
                  {std::string(256, 'x'), repeated("\u00e4", 256), repeated("\U0001F3AE", 256),
                   std::string(1100000, 'x')},
                  "label is longer than 255 characters"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(RequestCheck, KindIsOneOfThreeWords) {
  EXPECT_EQ(check_kind("disk"), MountKind::disk);
  EXPECT_EQ(check_kind("nfs"), MountKind::nfs);
  EXPECT_EQ(check_kind("smb"), MountKind::smb);
  for (const std::string kind : {"", "cifs", "Disk", "disk ", "nfs4", "smb\n", "d\u0131sk"}) {
    const auto checked = check_kind(kind);
    ASSERT_FALSE(checked.has_value()) << kind;
    EXPECT_EQ(checked.error().message(), "unknown mount kind: " + kind);
  }
}

TEST(RequestCheck, SmbLoginMustFitItsLineOfTheCredentialsFile) {
  struct Case {
    // Each case gives the exact error expected, or an empty error for a pair that must be
    // accepted.
    std::string user, password, error;  ///< an empty error: accepted
  };
  const Case cases[] = {
      {"player", "p@ss=word %1 \\ \u00fc", ""},
      {"DOMAIN\\pl\u00e4yer", "", ""},
      {"pla=yer", "tab\tinside", ""},
      {"player\npassword=other", "x", "SMB user name must not contain control characters"},
      {"player" + kNul, "x", "SMB user name must not contain control characters"},
      {"play\u0085er", "x", "SMB user name must not contain control characters"},
      {"player", "secret\ndomain=EVIL", "SMB password must not contain a line break or NUL"},
      {"player", "secret\r", "SMB password must not contain a line break or NUL"},
      {"player", "sec" + kNul + "ret", "SMB password must not contain a line break or NUL"},
  };
  for (const auto& [user, password, error] : cases) {
    const auto checked = check_smb_login(user, password);
    if (error.empty()) {
      EXPECT_TRUE(checked.has_value()) << ::testing::PrintToString(user) << " " << checked.error();
    } else {
      // Prints user and password together so the failing pair can be told apart.
      ASSERT_FALSE(checked.has_value()) << ::testing::PrintToString(user + "/" + password);
      EXPECT_EQ(checked.error().message(), error);
    }
  }
}

}  // namespace
}  // namespace tarnwick::mounts

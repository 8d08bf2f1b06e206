/*
 * Tests the source comparison, the fstab and mount-unit checks on literal text, and
 * check_existing_mounts on real files in a temporary folder. The three wanted mounts share the
 * mount point /mnt/data and differ only in kind and source, so one table line can match one kind
 * and conflict with the others.
 */
#include "mounts/existing_mounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnwick::mounts {
namespace {

namespace fs = std::filesystem;

// Lower case here, while some cases spell it in upper case to show the comparison folds case.
constexpr std::string_view kUuid = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
const WantedMount kDisk{.kind = MountKind::disk, .source = kUuid, .where = "/mnt/data"};
const WantedMount kNfs{.kind = MountKind::nfs, .source = "nas:/export", .where = "/mnt/data"};
const WantedMount kSmb{.kind = MountKind::smb, .source = "//nas/games", .where = "/mnt/data"};

TEST(ExistingMounts, ASourceIsTheWantedOneInAnySpellingOfTheSameDisk) {
  struct Case {
    WantedMount wanted;
    std::string source;
    bool wanted_source;
  };
  // The false cases cover a UUID without a tag, one extra trailing digit, a PARTUUID= tag, a
  // device path, a longer export, a host in other case, a longer share and an empty source.
  const Case cases[] = {
      {kDisk, "UUID=0a1b2c3d-4e5f-6789-abcd-ef0123456789", true},
      {kDisk, "UUID=0A1B2C3D-4E5F-6789-ABCD-EF0123456789", true},
      {kDisk, "/dev/disk/by-uuid/0a1b2c3d-4e5f-6789-abcd-ef0123456789", true},
      {kDisk, "/dev/disk/by-uuid/0A1B2C3D-4E5F-6789-ABCD-EF0123456789", true},
      {kDisk, "0a1b2c3d-4e5f-6789-abcd-ef0123456789", false},
      {kDisk, "UUID=0a1b2c3d-4e5f-6789-abcd-ef01234567890", false},
      {kDisk, "PARTUUID=0a1b2c3d-4e5f-6789-abcd-ef0123456789", false},
      {kDisk, "/dev/sdb1", false},
      {kNfs, "nas:/export", true},
      {kNfs, "nas:/export/games", false},
      {kNfs, "NAS:/export", false},
      {kSmb, "//nas/games", true},
      {kSmb, "//nas/games2", false},
      {kSmb, "", false},
  };
  for (const auto& [wanted, source, wanted_source] : cases) {
    EXPECT_EQ(is_wanted_source(source, wanted), wanted_source) << source;
  }
}

TEST(ExistingMounts, FstabLineForTheMountPointMustMountTheWantedShare) {
  struct Case {
    std::string text;
    // Holding a Result lets the expected errors be compared with EXPECT_EQ just as the plain true
    // and false are.
    core::Result<bool> mounts;
  };
  // The second case shows that neither a different mount point starting with the same text nor a
  // commented line for this one counts.
  const Case cases[] = {
      {"", false},
      {"nas:/export /mnt/data2 nfs defaults 0 0\n# //x/y /mnt/data cifs\n", false},
      {"nas:/export /mnt/data/ nfs defaults 0 0\n", true},
      {"nas:/other /mnt/data nfs defaults 0 0\n",
       core::fail("/etc/fstab already mounts /mnt/data from nas:/other")},
      // The first line for the mount point is the one mount(8) takes.
      {"/dev/sdb1 /mnt/data ext4 defaults 0 2\nnas:/export /mnt/data nfs defaults 0 0\n",
       core::fail("/etc/fstab already mounts /mnt/data from /dev/sdb1")},
  };
  for (const auto& [text, mounts] : cases) {
    EXPECT_EQ(fstab_mounts(text, "/etc/fstab", kNfs), mounts) << text;
  }
}

TEST(ExistingMounts, MountUnitIsJudgedByItsLastWhat) {
  const std::string path = "/etc/systemd/system/mnt-data.mount";
  struct Case {
    std::string text;
    // The error's full message is compared, so its wording and the path it names are checked too.
    std::string error;  ///< empty: the unit mounts the wanted share
  };
  // Cases show spaces around '=' and the value being trimmed, a later What= overriding an earlier
  // one in both directions, and an empty last What= clearing a conflicting earlier one.
  const Case cases[] = {
      {"[Mount]\nWhat=//nas/games\nWhere=/mnt/data\nType=cifs\n", ""},
      {"[Mount]\nWhat = //nas/games \nWhere=/mnt/data\n", ""},
      {"[Mount]\nWhat=//nas/old\nWhat=//nas/games\n", ""},
      {"[Mount]\nWhat=//nas/games\nWhat=/dev/sdb1\n",
       path + " already mounts /mnt/data from /dev/sdb1"},
      {"[Mount]\nWhat=//nas/games2\n", path + " already mounts /mnt/data from //nas/games2"},
      // A unit that names no source mounts nothing another request could lose.
      {"[Mount]\nWhere=/mnt/data\n", ""},
      {"[Mount]\nWhat=/dev/sdb1\nWhat=\nWhere=/mnt/data\n", ""},
      {"# What=//nas/games\n[Mount]\nWhat=tmpfs\n", path + " already mounts /mnt/data from tmpfs"},
  };
  for (const auto& [text, error] : cases) {
    const auto checked = check_mount_unit(text, path, kSmb);
    // Success is mapped to an empty string, so one column holds both outcomes.
    EXPECT_EQ(checked.has_value() ? "" : checked.error().message(), error) << text;
  }
}

class CheckExistingMounts : public ::testing::Test {
 protected:
  // Both files live in the temporary folder, so nothing under /etc is read.
  std::string fstab() const { return (dir_.path() / "fstab").string(); }
  std::string unit() const { return (dir_.path() / "mnt-data.mount").string(); }
  std::string error(const WantedMount& wanted) const {
    const auto checked = check_existing_mounts(fstab(), unit(), wanted);
    return checked.has_value() ? "" : checked.error().message();
  }

  testing::TempFolder dir_{"existing_mounts_test_"};
};

// Neither file exists, so nothing is defined and every kind passes.
TEST_F(CheckExistingMounts, NoFilesDefineNothing) { EXPECT_EQ(error(kNfs), ""); }

TEST_F(CheckExistingMounts, EitherFileMayHoldTheOtherSource) {
  // An fstab line for the disk passes the disk request and refuses the SMB one with that line's
  // source.
  std::ofstream(fstab()) << "UUID=" << kUuid << " /mnt/data ext4 defaults 0 2\n";
  EXPECT_EQ(error(kDisk), "");
  EXPECT_EQ(error(kSmb), fstab() + " already mounts /mnt/data from UUID=" + std::string(kUuid));

  // With the fstab line still matching, the unit's NFS source refuses the disk request, so a
  // matching table does not skip the unit.
  std::ofstream(unit()) << "[Mount]\nWhat=nas:/export\nWhere=/mnt/data\n";
  EXPECT_EQ(error(kDisk), unit() + " already mounts /mnt/data from nas:/export");
}

// A masked unit is a link to /dev/null: the administrator's choice, not a free name.
TEST_F(CheckExistingMounts, AUnitThatCannotBeReadIsNotReplaced) {
  // The entry exists, so it is read rather than treated as absent, and reading refuses what is not
  // a regular file.
  fs::create_symlink("/dev/null", unit());
  EXPECT_EQ(error(kNfs), "read " + unit() + ": " + unit() + " is not a regular file");
  fs::remove(unit());
  // A dangling link also counts as an existing entry; its read fails with the system's error text.
  fs::create_symlink(dir_.path() / "missing", unit());
  EXPECT_EQ(error(kNfs), "read " + unit() + ": No such file or directory");
}

}  // namespace
}  // namespace tarnwick::mounts

#include "mounts/mount_point.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnwick::mounts {
namespace {

namespace fs = std::filesystem;

class PrepareMountPoint : public ::testing::Test {
 protected:
  static struct stat status_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
  }

  testing::TempFolder dir_{"mount_point_test_"};
};

TEST_F(PrepareMountPoint, MakesMissingParentsAndHandsTheFolderToTheOwner) {
  const fs::path where = dir_.path() / "mnt" / "games";
  const MountOwner owner{.uid = 4321, .gid = 8765};
  ASSERT_TRUE(prepare_mount_point(where.string(), owner).has_value());
  EXPECT_TRUE(fs::is_directory(where));
  if (::geteuid() == 0) {
    EXPECT_EQ(status_of(where).st_uid, 4321u);
    EXPECT_EQ(status_of(where).st_gid, 8765u);
    EXPECT_EQ(status_of(where.parent_path()).st_uid, 0u) << "only the mount point changes hands";
  }
  // Again: the folder exists, which is fine.
  EXPECT_TRUE(prepare_mount_point(where.string(), owner).has_value());
}

// The second level of a mount path lies in a folder a user may own after an earlier mount:
// a link there must not make root hand the link's target to that user.
TEST_F(PrepareMountPoint, RefusesASymbolicLinkInsteadOfChangingItsTarget) {
  const fs::path target = dir_.path() / "precious";
  fs::create_directory(target);
  fs::create_directory(dir_.path() / "users-folder");
  const fs::path where = dir_.path() / "users-folder" / "sub";
  fs::create_directory_symlink(target, where);
  const auto target_before = status_of(target);

  const auto prepared = prepare_mount_point(where.string(), {.uid = 4321, .gid = 8765});
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message(), "mkdir " + where.string() + ": Not a directory");
  EXPECT_EQ(status_of(target).st_uid, target_before.st_uid);
  EXPECT_EQ(status_of(target).st_gid, target_before.st_gid);
}

TEST_F(PrepareMountPoint, AFileInTheWayIsAnError) {
  const fs::path where = dir_.path() / "file" / "games";
  { std::ofstream(dir_.path() / "file") << "x"; }
  const auto prepared = prepare_mount_point(where.string(), {});
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message(), "mkdir " + where.string() + ": Not a directory");
}

}  // namespace
}  // namespace tarnwick::mounts

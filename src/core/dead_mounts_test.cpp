#include "core/dead_mounts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/mount_table.h"
#include "core/paths.h"
#include "core/process.h"
#include "support/stalling_share.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::core {
namespace {

TEST(MountTable, LinesAsTheKernelWritesThem) {
  const std::vector<MountEntry> table = parse_mount_table(
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
      "40 22 0:37 / /mnt/my\\040games rw shared:20 master:3 - nfs4 nas:/games rw,vers=4.2\n"
      "41 40 0:38 / /mnt/my\\040games/sub rw - nfs4 nas:/games/sub rw\n"
      "broken line\n"
      "42 22 0:37 /Games /home/player/Games rw - nfs4 nas:/games rw\n");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].mount_point, "/mnt/my games");
  EXPECT_EQ(table[1].type, "nfs4");
  EXPECT_EQ(table[1].id, 40u);
  EXPECT_EQ(table[3].major, 0u);
  EXPECT_EQ(table[3].minor, 37u);
  struct Case {
    const char* path;
    int mount;
  };
  for (const auto& [path, mount] :
       {Case{"/", 0}, Case{"/mnt", 0}, Case{"/mnt/my games", 1}, Case{"/mnt/my games/sub/x", 2},
        Case{"/mnt/my gamesx", 0}, Case{"/home/player/Games/Foo", 3}}) {
    EXPECT_EQ(mount_holding(table, path), mount) << path;
  }
  EXPECT_EQ(mount_holding({}, "/"), -1);
}

// A folder on the system's root file system is fenced by its text alone: the root file system
// itself answers for everything else.
TEST(DeadMounts, AFolderOnTheRootFileSystemIsFencedByItsText) {
  DeadMounts dead;
  dead.fence_off("/nonexistent-nas/", "nas");
  struct Case {
    const char* path;
    bool fenced;
  };
  for (const auto& [path, fenced] :
       {Case{"/nonexistent-nas", true}, Case{"/nonexistent-nas/Games/Foo", true},
        Case{"/nonexistent-nas2", false}, Case{"/", false}}) {
    EXPECT_EQ(dead.is_fenced(path), fenced) << path;
  }
  EXPECT_EQ(dead.fenced_by("/nonexistent-nas/Games"), "nas");
  EXPECT_FALSE(path_exists(dead, "/nonexistent-nas/Games"));
  EXPECT_FALSE(DeadMounts().is_fenced("/nonexistent-nas")) << "each command has its own";
}

// A game folder kept on the share behind a link on the internal disk, a bind mount of the
// share, a mount inside it, and every spelling of its folder lead onto the dead share; what
// lies beside it does not. Nothing here may wait on the share.
TEST(DeadMounts, EveryWayOntoADeadShareIsFenced) {
  TARNWICK_REQUIRE_FUSE();
  const testing::TempFolder temp("dead-mounts-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "backing/Games/Foo/sub");
  fs::create_directories(dir / "internal");
  fs::create_directories(dir / "bound");
  auto share = testing::StallingShare::mount(dir / "backing", dir / "nas");
  ASSERT_TRUE(share) << share.error();
  const fs::path nas = share->mount_point();
  fs::create_directory_symlink(nas / "Games/Foo", dir / "internal/Foo");
  ASSERT_TRUE(run_captured({"mount", "--bind", nas.string(), (dir / "bound").string()})
                  .value()
                  .succeeded());
  ASSERT_TRUE(run_captured({"mount", "-t", "tmpfs", "tmpfs", (nas / "Games/Foo/sub").string()})
                  .value()
                  .succeeded());
  share->stop_answering();

  DeadMounts dead;
  dead.fence_off(dir.string() + "//internal/../nas/", "nas");
  struct Case {
    std::string path;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {(nas / "Games/Foo").string(), "nas"},
      {(dir / "internal/Foo").string(), "nas"},
      {(dir / "internal/Foo/drive_c").string(), "nas"},
      {dir.string() + "/internal//Foo/../Foo", "nas"},
      {(dir / "bound/Games").string(), "nas"},
      {(nas / "Games/Foo/sub/file").string(), "nas"},
      {dir.string() + "//nas", "nas"},
      {(dir / "internal").string(), std::nullopt},
      {(dir / "backing/Games/Foo").string(), std::nullopt},
      {(dir / "missing/Foo").string(), std::nullopt},
  };
  for (const auto& [path, label] : cases) EXPECT_EQ(dead.fenced_by(path), label) << path;
  EXPECT_FALSE(path_exists(dead, (dir / "internal/Foo").string()));
  EXPECT_TRUE(is_existing_dir(dead, (dir / "internal").string()));

  share->release();  // detaches the mount inside it too
  (void)run_captured({"umount", "-l", (dir / "bound").string()});
}

}  // namespace
}  // namespace tarnwick::core

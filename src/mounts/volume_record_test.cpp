/*
 * Tests record_volume on a temporary configuration folder that SetUp fills with the volumes
 * "internal" and "sd" and a hand-over file. Most tests pass kRoot as owner, for which
 * ActingAsOwner does not switch, so they run as whoever runs the tests. The checks cover
 * appending, replacing by id or root folder, requests that add nothing, the umask, a failed save
 * and, when run as root, writing as another user.
 */
#include "mounts/volume_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mounts/pending_mount.h"
#include "storage/volumes_file.h"
#include "support/temp_dir.h"

namespace tarnwick::mounts {
namespace {

namespace fs = std::filesystem;
using core::Json;

// With uid 0 ActingAsOwner does not switch users.
const MountOwner kRoot{.uid = 0, .gid = 0};

/// A configuration folder with two volumes and a hand-over file in it.
class RecordVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder under a fresh temporary directory.
    config_ = (dir_.path() / "config").string();
    ASSERT_TRUE(
        storage::save_volumes(config_, Json::array({{{"id", "internal"}, {"rootPath", "/games"}},
                                                    {{"id", "sd"}, {"rootPath", "/mnt/sd/Games"}}}))
            .has_value());
    // The hand-over file's content does not matter; the tests only check whether it still exists.
    std::ofstream(pending_mount_path(config_)) << "{}\n";
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : storage::load_volumes(config_)) ids.push_back(entry.id);
    return ids;
  }
  bool pending_left() const { return fs::exists(pending_mount_path(config_)); }

  testing::TempFolder dir_{"volume_record_test_"};
  std::string config_;
};

TEST_F(RecordVolume, AppendsTheVolumeAsGivenAndRemovesTheHandOverFile) {
  const Json request = {
      {"configDir", config_},
      {"addVolume", {{"id", " games "}, {"rootPath", "/mnt/games/Games"}, {"kind", "disk"}}}};
  // The own folder "/unused" is never touched because the request names configDir.
  EXPECT_EQ(record_volume(request, kRoot, "/unused"), core::Result<void>());
  EXPECT_EQ(ids(), std::vector<std::string>({"internal", "sd", "games"}));
  // Members beyond id and rootPath survive because the raw addVolume object is saved.
  EXPECT_EQ(storage::load_volumes(config_).back().kind, "disk");
  EXPECT_FALSE(pending_left());
}

TEST_F(RecordVolume, ReplacesVolumesOfTheSameIdOrRootFolderAtTheEnd) {
  const Json same_id = {{"addVolume", {{"id", "internal"}, {"rootPath", "/mnt/new/Games"}}}};
  EXPECT_EQ(record_volume(same_id, kRoot, config_), core::Result<void>());
  // The old "internal" entry is dropped and the new one is appended, so it moves behind "sd".
  EXPECT_EQ(ids(), std::vector<std::string>({"sd", "internal"}));

  const Json same_root = {{"addVolume", {{"id", "card"}, {"rootPath", " /mnt/sd/Games "}}}};
  EXPECT_EQ(record_volume(same_root, kRoot, config_), core::Result<void>());
  // The padded root folder is trimmed before comparing, so it matches "sd" and replaces it;
  // "internal" now has root folder /mnt/new/Games and stays.
  EXPECT_EQ(ids(), std::vector<std::string>({"internal", "card"}));
}

TEST_F(RecordVolume, WithoutAUsableVolumeRecordsNothingButStillCleansUp) {
  const std::string before = testing::read_file(storage::volumes_file_path(config_));
  // None of these has a usable addVolume: none at all, a string, an id that trims to empty, no
  // rootPath, and an id that is a number.
  for (const Json& request :
       {Json{{"configDir", config_}}, Json{{"configDir", config_}, {"addVolume", "games"}},
        Json{{"configDir", config_}, {"addVolume", {{"id", " "}, {"rootPath", "/x"}}}},
        Json{{"configDir", config_}, {"addVolume", {{"id", "x"}, {"root", "/x"}}}},
        Json{{"configDir", config_}, {"addVolume", {{"id", 1}, {"rootPath", "/x"}}}}}) {
    // Recreated each round because the previous call removed it.
    std::ofstream(pending_mount_path(config_)) << "{}\n";
    EXPECT_EQ(record_volume(request, kRoot, "/unused"), core::Result<void>()) << request;
    EXPECT_FALSE(pending_left()) << request;
  }
  // The volumes file is left byte for byte as it was.
  EXPECT_EQ(testing::read_file(storage::volumes_file_path(config_)), before);
}

TEST_F(RecordVolume, SavesWithUmask077AndRestoresTheUmask) {
  fs::remove(storage::volumes_file_path(config_));
  const mode_t previous = ::umask(022);
  EXPECT_EQ(record_volume({{"addVolume", {{"id", "a"}, {"rootPath", "/a"}}}}, kRoot, config_),
            core::Result<void>());
  // umask returns the mask it replaces, so this reads what record_volume left behind, which must
  // be the 022 set above.
  EXPECT_EQ(::umask(previous), 022u);
  // Umask 077 clears every group and other bit, so the new file must be 0600.
  EXPECT_EQ(fs::status(storage::volumes_file_path(config_)).permissions(), fs::perms(0600));
}

TEST_F(RecordVolume, ASaveErrorBecomesTheVolumeErrorAndKeepsTheHandOverFile) {
  fs::remove(storage::volumes_file_path(config_));
  // A directory where volumes.json belongs makes the write fail with "Is a directory".
  fs::create_directories(fs::path(storage::volumes_file_path(config_)) / "in-the-way");
  const Json request = {{"configDir", config_}, {"addVolume", {{"id", "a"}, {"rootPath", "/a"}}}};
  EXPECT_EQ(record_volume(request, kRoot, "/unused"),
            core::fail("write volumes.json under " + config_ + ": Is a directory"));
  // A failed save returns before the hand-over file is removed.
  EXPECT_TRUE(pending_left());
}

// Root records a user's volume as that user: the file is the user's, and root's own folders
// are out of reach.
TEST_F(RecordVolume, RootActsAsTheOwnerAndComesBack) {
  // Switching users needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "only root switches to the owner";
  const MountOwner owner{.uid = 4321, .gid = 8765};
  // The owner must be able to pass through the temporary folder to reach its own folder inside.
  fs::permissions(dir_.path(), fs::perms(0755));
  const std::string users = (dir_.path() / "users-config").string();
  fs::create_directory(users);
  // The folder belongs to the owner, so only a write done as the owner can succeed there.
  ASSERT_EQ(::chown(users.c_str(), owner.uid, owner.gid), 0);
  std::ofstream(pending_mount_path(users)) << "{}\n";

  const Json request = {{"configDir", users}, {"addVolume", {{"id", "a"}, {"rootPath", "/a"}}}};
  EXPECT_EQ(record_volume(request, owner, "/unused"), core::Result<void>());
  struct stat status {};
  ASSERT_EQ(::stat(storage::volumes_file_path(users).c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, owner.uid);
  EXPECT_EQ(status.st_gid, owner.gid);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(pending_mount_path(users)));
  // ActingAsOwner's destructor has made the process root again.
  EXPECT_EQ(::geteuid(), 0u);
  EXPECT_EQ(::getegid(), 0u);

  // config_ is root's and closed to others, so writing into it as the owner must fail with
  // "Permission denied".
  fs::permissions(config_, fs::perms(0700));
  const Json into_roots = {{"configDir", config_},
                           {"addVolume", {{"id", "b"}, {"rootPath", "/b"}}}};
  EXPECT_EQ(record_volume(into_roots, owner, "/unused"),
            core::fail("write volumes.json under " + config_ + ": Permission denied"));
  // As with any failed save, the hand-over file stays.
  EXPECT_TRUE(pending_left());
  EXPECT_EQ(::geteuid(), 0u);
}

}  // namespace
}  // namespace tarnwick::mounts

/*
 * Tests the hand-over file. hand_over_request must add only missing members. The written file's
 * exact text and 0600 mode are checked, and removal must tolerate a missing file. A write into a
 * missing folder must give an error naming the file. An abandoned file may be removed only while
 * no one holds the writer lock.
 */
#include "mounts/pending_mount.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/writer_lock.h"
#include "support/temp_dir.h"

namespace tarnwick::mounts {
namespace {

namespace fs = std::filesystem;
using core::Json;

TEST(HandOverRequest, AddsOnlyTheMembersTheRequestLacks) {
  // A request lacking all three members gets them added. The second check passes all three with
  // odd types and expects them back untouched.
  EXPECT_EQ(hand_over_request({{"kind", "nfs"}}, "/home/p/.config/tarnwick-helper", 1000, 100),
            Json({{"kind", "nfs"},
                  {"configDir", "/home/p/.config/tarnwick-helper"},
                  {"uid", 1000},
                  {"gid", 100}}));
  // Present members stay, whatever their type; the elevated child ignores uid and gid anyway.
  const Json given = {{"configDir", 7}, {"uid", 0}, {"gid", "wheel"}};
  EXPECT_EQ(hand_over_request(given, "/c", 1000, 100), given);
}

class PendingMountFile : public ::testing::Test {
 protected:
  testing::TempFolder dir_{"pending_mount_test_"};
};

TEST_F(PendingMountFile, IsWrittenPrettyAndPrivateAndRemovedAgain) {
  // With a umask of 0, a 0600 result shows the mode was set by the write itself rather than
  // narrowed by the process umask.
  const mode_t previous_umask = ::umask(0);
  const auto written =
      write_pending_mount(dir_.path().string(), {{"smbPassword", "secret"}, {"b", {1}}});
  ::umask(previous_umask);
  ASSERT_TRUE(written.has_value()) << written.error();

  const fs::path file = pending_mount_path(dir_.path().string());
  EXPECT_EQ(file, dir_.path() / "pending-mount.json");
  // Keys come out sorted ("b" before "smbPassword") with two-space indentation and a final
  // newline.
  EXPECT_EQ(testing::read_file(file),
            "{\n  \"b\": [\n    1\n  ],\n  \"smbPassword\": \"secret\"\n}\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

  remove_pending_mount(dir_.path().string());
  EXPECT_FALSE(fs::exists(file));
  remove_pending_mount(dir_.path().string());  // nothing left to remove is fine
}

TEST_F(PendingMountFile, WriteFailureNamesTheFile) {
  const std::string missing = (dir_.path() / "missing").string();
  // The folder does not exist, so the error carries the missing file's full path and the system's
  // text.
  const auto written = write_pending_mount(missing, Json::object());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(),
            "write " + missing + "/pending-mount.json: No such file or directory");
}

// A request writes the file and waits on it while holding the folder's writer lock; one killed
// outright left it behind, and the lock is free.
TEST_F(PendingMountFile, OnlyAFileNoRequestWaitsOnIsRemovedAsAbandoned) {
  const std::string dir = dir_.path().string();
  const fs::path file = pending_mount_path(dir);
  std::ofstream(file) << "{\"smbPassword\": \"secret\"}\n";
  {
    // This lock stands for a running request waiting on the file; `{}` is passed as its wait time.
    const auto waiting = core::take_writer_lock(dir, "volumes install-mount", {});
    ASSERT_TRUE(waiting.has_value()) << waiting.error();
    // The zero-wait attempt inside fails while the lock is held, so the file must survive.
    remove_abandoned_pending_mount(dir);
    EXPECT_TRUE(fs::exists(file)) << "removed while its request waits";
  }
  // Outside the block, the lock taken above is out of scope and the file is expected to go.
  remove_abandoned_pending_mount(dir);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PendingMountFile, AFolderWithoutOneIsLeftAlone) {
  remove_abandoned_pending_mount(dir_.path().string());
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  const fs::path missing = dir_.path() / "missing";
  // A missing folder is not created by the call.
  remove_abandoned_pending_mount(missing.string());
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace tarnwick::mounts

/*
 * Tests take_writer_lock in a fresh temporary folder for each test: a second taker waiting,
 * quoting the first and succeeding after release, the reports of a folder that cannot be made and
 * of a lock path that cannot be opened, and how a holder's text is cut. flock locks belong to each
 * open of the file, so two takers in one process contend as two commands would.
 */
#include "core/writer_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

class WriterLockTest : public ::testing::Test {
 protected:
  // The "config" folder does not exist until something makes it; the first test relies on
  // take_writer_lock creating it.
  std::string config_dir() const { return (dir_.path() / "config").string(); }

 private:
  testing::TempFolder dir_{"writer_lock_"};
};

TEST_F(WriterLockTest, ASecondWriterWaitsThenNamesTheFirstAndGetsItOnceReleased) {
  // Held in an optional so reset() can destroy the WriterLock, and release the lock, part way
  // through the test.
  std::optional<WriterLock> first;
  auto taken = take_writer_lock(config_dir(), "migrate --group foo --target sd", 0ms);
  ASSERT_TRUE(taken.has_value()) << taken.error();
  first.emplace(std::move(*taken));

  // Waits out its 200ms while the first holds the lock, then fails quoting the first command's
  // description.
  auto second = take_writer_lock(config_dir(), "remove --slug foo --execute", 200ms);
  ASSERT_FALSE(second.has_value());
  EXPECT_THAT(second.error().message(), HasSubstr("migrate --group foo --target sd (pid "));
  EXPECT_THAT(second.error().message(), HasSubstr("try again when it has finished"));

  // Destroying the WriterLock closes its descriptor, releasing the flock, so a single try with 0ms
  // succeeds.
  first.reset();
  auto third = take_writer_lock(config_dir(), "remove --slug foo --execute", 0ms);
  EXPECT_TRUE(third.has_value());
}

TEST_F(WriterLockTest, AConfigFolderThatCannotBeMadeIsReportedAsTheCommandsReportIt) {
  std::filesystem::create_directories(config_dir());
  { std::ofstream(config_dir() + "/file") << "x"; }
  const std::string below_a_file = config_dir() + "/file/tarnwick";
  auto taken = take_writer_lock(below_a_file, "volumes save", 0ms);
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message(), "mkdir " + below_a_file + ": Not a directory");
}

// Whatever a holder wrote into the lock file, a waiting command quotes one short line of it.
TEST_F(WriterLockTest, AHoldersTextIsQuotedAsOneLineOfAtMost200Characters) {
  std::filesystem::create_directories(config_dir());
  auto first = take_writer_lock(config_dir(), "migrate", 0ms);
  ASSERT_TRUE(first.has_value()) << first.error();
  // 251 characters on one line: the quote keeps the first 200, so 150 'a' and 50 'e', and drops
  // the 'é' and the second line.
  const std::string long_line = std::string(150, 'a') + std::string(100, 'e') + "\u00e9";
  { std::ofstream(config_dir() + "/writer.lock") << long_line << "\nsecond line\n"; }

  auto second = take_writer_lock(config_dir(), "remove", 0ms);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(),
            "another command is changing the same files: " + std::string(150, 'a') +
                std::string(50, 'e') + "; try again when it has finished");
}

TEST_F(WriterLockTest, AnUnwritableConfigFolderIsReported) {
  std::filesystem::create_directories(config_dir());
  // A folder at the lock path cannot be opened read-write, so open fails before any lock is tried.
  std::filesystem::create_directory(config_dir() + "/writer.lock");  // not a file
  auto taken = take_writer_lock(config_dir(), "volumes save", 0ms);
  ASSERT_FALSE(taken.has_value());
  EXPECT_THAT(taken.error().message(),
              HasSubstr("cannot open the lock file " + config_dir() + "/writer.lock"));
}

}  // namespace
}  // namespace tarnwick::core

#include "core/watched_child.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/stalling_share.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::core {
namespace {

using namespace std::chrono_literals;

TEST(WatchedChild, GivesBackWhatTheWorkGivesOrItsError) {
  EXPECT_EQ(run_watched([]() -> Result<std::string> { return std::string("12 34\n\0x", 8); }, 5s,
                        "silent"),
            std::string("12 34\n\0x", 8));
  const auto failed =
      run_watched([]() -> Result<std::string> { return fail("no room"); }, 5s, "silent");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no room");
  EXPECT_EQ(failed.error().kind(), ErrorKind::failed);
  EXPECT_EQ(run_watched([]() -> Result<void> { return {}; }, 5s, "silent"), Result<void>{});
}

// Work that keeps getting somewhere, however slowly, is never cut: a second and a half of short
// waits with a limit of half a second.
TEST(WatchedChild, SlowWorkThatGetsSomewhereIsNotCut) {
  const auto slow = []() -> Result<std::string> {
    for (int step = 0; step < 30; ++step) std::this_thread::sleep_for(50ms);
    return std::string("done");
  };
  EXPECT_EQ(run_watched(slow, 500ms, "silent"), std::string("done"));
}

// A share that stops answering in the middle of the work: the program gives up on the child
// within the limit, and the child, asleep on the share, is left behind.
TEST(WatchedChild, WorkAsleepOnADeadShareFailsWithinItsLimit) {
  TARNWICK_REQUIRE_FUSE();
  const testing::TempFolder temp("watched-child-");
  fs::create_directories(temp.path() / "backing/Games");
  auto share = testing::StallingShare::mount(temp.path() / "backing", temp.path() / "nas");
  ASSERT_TRUE(share) << share.error();
  share->stop_answering_below("Games");
  const std::string games = (share->mount_point() / "Games").string();
  const auto began = std::chrono::steady_clock::now();
  const auto stuck = run_watched(
      [&]() -> Result<void> {
        struct stat info {};
        return ::stat(games.c_str(), &info) == 0 ? Result<void>{} : fail("missing");
      },
      1s, "nas stopped responding");
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().message(), "nas stopped responding");
  EXPECT_EQ(stuck.error().kind(), ErrorKind::silent);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

}  // namespace
}  // namespace tarnwick::core

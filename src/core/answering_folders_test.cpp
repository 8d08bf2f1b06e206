#include "core/answering_folders.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/stalling_share.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::core {
namespace {

using namespace std::chrono_literals;

TEST(FoldersAnswering, AFolderThatIsThereOrMissingAnswers) {
  EXPECT_EQ(folders_answering({"/", "/nowhere/at/all"}, 5s), (std::vector<bool>{true, true}));
  EXPECT_EQ(folders_answering({}, 5s), std::vector<bool>{});
  // More folders than one byte can number are asked too, none taken as answering unasked.
  EXPECT_EQ(folders_answering(std::vector<std::string>(300, "/"), 5s),
            std::vector<bool>(300, true));
}

TEST(FoldersAnswering, AShareThatStoppedAnsweringDoesNotHoldTheOthers) {
  TARNWICK_REQUIRE_FUSE();
  const testing::TempFolder temp("answering-folders-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "backing");
  {
    auto share = testing::StallingShare::mount(dir / "backing", dir / "share");
    ASSERT_TRUE(share) << share.error();
    EXPECT_EQ(folders_answering({share->mount_point().string()}, 5s), std::vector<bool>{true});
    share->stop_answering();
    EXPECT_EQ(folders_answering({"/", share->mount_point().string(), dir.string()}, 300ms),
              (std::vector<bool>{true, false, true}));
  }
}

// Folders of one share asked one after another: the first that does not answer stops the
// asking, and its child is left asleep there.
TEST(FoldersAnsweringInTurn, CountTheFoldersThatAnsweredBeforeTheFirstSilentOne) {
  EXPECT_EQ(folders_answering_in_turn({}, 5s).answered, 0u);
  const InTurn all = folders_answering_in_turn({"/", "/nowhere", "/tmp"}, 5s);
  EXPECT_EQ(all.answered, 3u);
  EXPECT_EQ(all.stuck_child, -1);

  TARNWICK_REQUIRE_FUSE();
  const testing::TempFolder temp("answering-folders-");
  fs::create_directories(temp.path() / "backing/Games/Bar");
  fs::create_directories(temp.path() / "backing/Games/Foo");
  auto share = testing::StallingShare::mount(temp.path() / "backing", temp.path() / "share");
  ASSERT_TRUE(share) << share.error();
  share->stop_answering_below("Games/Bar");
  std::vector<std::string> folders;
  for (const char* game : {"Games/Foo", "Games/Bar", "Games"}) {
    folders.push_back((share->mount_point() / game).string());
  }
  const InTurn stopped = folders_answering_in_turn(folders, 300ms);
  EXPECT_LE(stopped.answered, 1u);  // the child says its count every few milliseconds
  EXPECT_GT(stopped.stuck_child, 0);
}

/// The processes whose parent is this one, zombies included.
int children_of_this_process() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line == "PPid:\t" + std::to_string(::getpid())) ++count;
    }
  }
  return count;
}

// Each command used to leave one more child asleep on the dead share, until the user could not
// start a process at all. One is left, and later askings count on it.
TEST(FoldersAnswering, AFolderWhoseChildStillSleepsIsNotAskedAgain) {
  TARNWICK_REQUIRE_FUSE();
  const testing::TempFolder temp("answering-folders-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "backing");
  const StuckProbes stuck((dir / "stuck").string());
  auto share = testing::StallingShare::mount(dir / "backing", dir / "share");
  ASSERT_TRUE(share) << share.error();
  const std::vector<std::string> folders = {share->mount_point().string()};
  share->stop_answering();
  EXPECT_EQ(folders_answering(folders, 300ms, stuck), std::vector<bool>{false});
  const int children = children_of_this_process();
  EXPECT_TRUE(stuck.still_stuck(folders[0]));
  for (int command = 0; command < 3; ++command) {
    EXPECT_EQ(folders_answering(folders, 300ms, stuck), std::vector<bool>{false});
  }
  EXPECT_EQ(children_of_this_process(), children);

  share->release();  // the child wakes and ends
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
  EXPECT_FALSE(stuck.still_stuck(folders[0]));
  EXPECT_EQ(folders_answering({dir.string()}, 5s, stuck), std::vector<bool>{true});
}

}  // namespace
}  // namespace tarnwick::core

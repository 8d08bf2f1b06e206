#include "core/answering_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/stalling_share.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::core {
namespace {

using namespace std::chrono_literals;

TEST(FoldersAnswering, AFolderThatIsThereOrMissingAnswers) {
  EXPECT_EQ(folders_answering({"/", "/nowhere/at/all"}, 5s), (std::vector<bool>{true, true}));
  EXPECT_EQ(folders_answering({}, 5s), std::vector<bool>{});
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

}  // namespace
}  // namespace tarnwick::core

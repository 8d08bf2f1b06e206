#include "migration/started_moves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnwick::migration {
namespace {

namespace fs = std::filesystem;

/// A move killed after its Lutris rewrite began: the copy on "sd", the old copy on "internal",
/// a game file still pointing at the old one.
class StartedMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_temp_dir("started_moves_");
    for (const fs::path& folder : {old_copy(), copy()}) {
      fs::create_directories(folder / "drive_c");
      std::ofstream(folder / "drive_c/game.exe") << std::string(64 * 1024, 'x');
    }
    fs::create_directories(games_dir());
    std::ofstream(games_dir() / "foo.yml") << "game:\n  exe: " << (old_copy() / "drive_c/game.exe").string() << "\n";
  }
  void TearDown() override { (void)testing::remove_tree(root_); }

  fs::path old_copy() const { return root_ / "internal/Games/Foo"; }
  fs::path copy() const { return root_ / "sd/Games/Foo"; }
  fs::path games_dir() const { return root_ / "lutris/games"; }
  MoveRecords records() const {
    return {.games_dir = games_dir().string(), .started_dir = (root_ / "moves-started").string()};
  }
  FolderMove move() const {
    return {.folder = old_copy().string(),
            .destination = copy().string(),
            .name = "Foo",
            .source_root = (root_ / "internal/Games").string(),
            .target_root = (root_ / "sd/Games").string()};
  }

  std::vector<core::ProgressEvent> finish() {
    std::vector<core::ProgressEvent> events;
    finish_started_moves(records(), [&](const core::ProgressEvent& event) { events.push_back(event); });
    return events;
  }

  fs::path root_;
};

TEST_F(StartedMovesTest, AWholeCopyTakesTheOldOnesPlace) {
  ASSERT_TRUE(record_started_move(records().started_dir, move()).has_value());
  const auto events = finish();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "Updated Lutris config paths");
  EXPECT_EQ(events[1].message, "Removed old copy of Foo");
  EXPECT_FALSE(fs::exists(old_copy()));
  EXPECT_EQ(testing::read_file(games_dir() / "foo.yml"),
            "game:\n  exe: " + (copy() / "drive_c/game.exe").string() + "\n");
  EXPECT_TRUE(started_moves(records().started_dir).empty());
}

// Whatever happened to the copy since, the old copy is kept unless the copy is still whole.
TEST_F(StartedMovesTest, TheOldCopyStaysUnlessTheCopyIsStillWhole) {
  for (const bool copy_gone : {true, false}) {
    SCOPED_TRACE(copy_gone ? "copy gone" : "copy cut short");
    if (copy_gone) {
      fs::remove_all(copy());
    } else {
      fs::create_directories(copy() / "drive_c");
      std::ofstream(copy() / "drive_c/game.exe", std::ios::trunc) << "x";
    }
    ASSERT_TRUE(record_started_move(records().started_dir, move()).has_value());
    EXPECT_TRUE(finish().empty());
    EXPECT_TRUE(fs::exists(old_copy() / "drive_c/game.exe"));
    EXPECT_NE(testing::read_file(games_dir() / "foo.yml").find(old_copy().string()), std::string::npos);
    EXPECT_TRUE(started_moves(records().started_dir).empty());
  }
}

}  // namespace
}  // namespace tarnwick::migration

/*
 * Tests folder_needs on small trees in a temporary folder. The trees are a Wine-like prefix with
 * drive links, names holding refused characters and a file past the FAT limit; a tree of plain
 * names; a thousand tiny files measured at several unit sizes; and a folder that does not exist.
 */
#include "migration/folder_needs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

class FolderNeedsTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_{"folder-needs-test-"};
};

// A Wine prefix: drive links named "c:" and "z:" beside the game's files.
TEST_F(FolderNeedsTest, FindsTheFirstEntryOfEachKindAFileSystemMayRefuse) {
  const fs::path game = dir_.path() / "Game";
  fs::create_directories(game / "dosdevices");
  fs::create_directories(game / "drive_c/Saves");
  // The test expects "c:" as the first link, so the walk order does not follow the order in which
  // entries were made.
  fs::create_symlink("/", game / "dosdevices/z:");  // made first, found second
  fs::create_symlink("../drive_c", game / "dosdevices/c:");
  std::ofstream(game / "drive_c/Saves/slot?1.sav") << "save";
  std::ofstream(game / "drive_c/Saves/a<b>.txt") << "x";
  {
    std::ofstream large(game / "drive_c/data.pak");
    large.seekp(static_cast<std::streamoff>(kLargestFatFile));  // sparse: one byte past the limit
    large << 'x';
  }

  // The trailing slash checks that paths still come out relative to the folder; unit 1 keeps the
  // allocation to plain bytes.
  const auto needs = folder_needs(game.string() + "/", 1);
  ASSERT_TRUE(needs) << needs.error();
  EXPECT_EQ(needs->first_link, "dosdevices/c:");
  EXPECT_EQ(needs->first_large_file, "drive_c/data.pak");
  // ':' is kept at dosdevices/c: although z: holds it too, and both '<' and '>' name the same
  // file.
  EXPECT_EQ(needs->first_name_with, (std::map<char, std::string>{{':', "dosdevices/c:"},
                                                                 {'?', "drive_c/Saves/slot?1.sav"},
                                                                 {'<', "drive_c/Saves/a<b>.txt"},
                                                                 {'>', "drive_c/Saves/a<b>.txt"}}));
}

TEST_F(FolderNeedsTest, AFolderOfPlainNamesNeedsNothingSpecial) {
  fs::create_directories(dir_.path() / "Game/sub");
  std::ofstream(dir_.path() / "Game/sub/file.txt") << "x";
  const auto needs = folder_needs((dir_.path() / "Game").string(), 4096);
  ASSERT_TRUE(needs) << needs.error();
  EXPECT_FALSE(needs->first_link);
  EXPECT_FALSE(needs->first_large_file);
  EXPECT_TRUE(needs->first_name_with.empty());
  // With unit 4096, the folders Game and sub take one unit each and the one-byte file rounds up to
  // a third.
  EXPECT_EQ(needs->allocation, 3u * 4096);  // two folders and one file
}

// On a card with 128 KiB clusters, a thousand one-byte files take 125 MiB.
TEST_F(FolderNeedsTest, RoundsEveryFileUpToTheUnit) {
  struct Case {
    std::uint64_t unit, allocation;
  };
  fs::create_directories(dir_.path() / "Game");
  for (int index = 0; index < 1000; ++index) {
    std::ofstream(dir_.path() / "Game" / ("f" + std::to_string(index))) << "x";
  }
  std::ofstream(dir_.path() / "Game/exact") << std::string(4096, 'x');
  // Unit 1 gives 1 for the folder, 1000 for the one-byte files and 4096 for "exact"; unit 0 is
  // clamped to 1 and gives the same. With 4096 each file takes a unit, and with 131072 the folder,
  // 1000 files and exact take 1002 units.
  for (const auto& [unit, allocation] :
       {Case{1, 1 + 1000 + 4096}, Case{0, 1 + 1000 + 4096}, Case{4096, 4096 + 1000 * 4096 + 4096},
        Case{131072, 131072 * 1002}}) {
    EXPECT_EQ(folder_needs((dir_.path() / "Game").string(), unit)->allocation, allocation) << unit;
  }
}

TEST_F(FolderNeedsTest, AnUnreadableTreeFails) {
  // A missing folder fails with its path and the system's message instead of reporting no needs.
  EXPECT_EQ(folder_needs((dir_.path() / "missing").string(), 1).error().message(),
            (dir_.path() / "missing").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tarnwick::migration

/*
 * Checks the free-space guard with worked numbers: the margin held back on a file system, the
 * refusal text when a need does not fit, the figures read from a real file system, and what a copy
 * still takes once an earlier copy is subtracted. The BytesToCopy fixture builds a source of two
 * folders and two files and measures it again before each bytes_to_copy call, so destination files
 * written between calls change the result.
 */
#include "migration/free_space_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnwick::migration {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(FreeSpaceCheck, MarginIsOnePercentUpToOneGibibyte) {
  EXPECT_EQ(space_margin(0), 0u);
  EXPECT_EQ(space_margin(99), 0u);
  // The margin rounds down: 1% of 8,388,608 bytes is 83,886.08, kept as 83,886, and 99 bytes give
  // 0.
  EXPECT_EQ(space_margin(8 * 1024 * 1024), 83886u);
  EXPECT_EQ(space_margin(100 * kGiB), kGiB);
  EXPECT_EQ(space_margin(100 * kGiB + 100), kGiB);
  // From 100 GiB up the margin stays at 1 GiB, and this cap still holds at UINT64_MAX.
  EXPECT_EQ(space_margin(std::uint64_t{1} << 40), kGiB);
  EXPECT_EQ(space_margin(UINT64_MAX), kGiB);
}

TEST(FreeSpaceCheck, RefusesWhatExceedsTheFreeSpaceLessTheMargin) {
  struct Case {
    const char* name;
    std::uint64_t needed;
    FileSystemSpace space;
    std::optional<std::string> refusal;
  };
  const std::string kPrefix = "Not enough free space on sd for Foo: ";
  // The KiB figures in a refusal show the free space before the margin is taken off, so 510,000
  // free bytes show as 498 KB. At the limit, UINT64_MAX bytes round up to 2^54 KiB.
  const Case cases[] = {
      // Margin 10,000 bytes, so 500,000 of the 510,000 free bytes may be used.
      {"exactly what may be used",
       500'000,
       {.available = 510'000, .size = 1'000'000},
       std::nullopt},
      {"one byte more",
       500'001,
       {.available = 510'000, .size = 1'000'000},
       kPrefix + "489 KB needed, 498 KB free"},
      {"need rounds up, free rounds down",
       3073,
       {.available = 3071, .size = 0},
       kPrefix + "4 KB needed, 2 KB free"},
      {"whole KiB stay whole",
       5120,
       {.available = 4096, .size = 0},
       kPrefix + "5 KB needed, 4 KB free"},
      {"nothing left to copy fits a full disk",
       0,
       {.available = 0, .size = 1'000'000},
       std::nullopt},
      {"free space inside the margin",
       1,
       {.available = 9'000, .size = 1'000'000},
       kPrefix + "1 KB needed, 8 KB free"},
      // 1% of 1 TiB would be about 11 GB; only 1 GiB is held back.
      {"capped margin, fits",
       2 * kGiB,
       {.available = 3 * kGiB, .size = std::uint64_t{1} << 40},
       std::nullopt},
      {"capped margin, one byte over",
       2 * kGiB + 1,
       {.available = 3 * kGiB, .size = std::uint64_t{1} << 40},
       kPrefix + "2097153 KB needed, 3145728 KB free"},
      {"sizes near the limit",
       UINT64_MAX,
       {.available = UINT64_MAX - 1, .size = UINT64_MAX},
       kPrefix + "18014398509481984 KB needed, 18014398509481983 KB free"},
  };
  for (const auto& [name, needed, space, refusal] : cases) {
    const auto checked = check_room(needed, space, "sd", "Foo");
    // A check that passes becomes nullopt, so it compares equal to a case that expects no refusal.
    // A refusal is compared by its message.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error().message()), refusal) << name;
  }
}

TEST(FreeSpaceCheck, ReadsTheFileSystemOfAnExistingPathOnly) {
  auto space = file_system_space("/");
  ASSERT_TRUE(space);
  EXPECT_GT(space->size, 0u);
  EXPECT_LE(space->available, space->size);
  EXPECT_GE(space->allocation_unit, 512u);
  // A path that does not exist gives nothing rather than zeroed figures.
  EXPECT_FALSE(file_system_space("/nowhere/at/all"));
  // Like some FUSE drivers, proc reports no blocks at all: its free space is unknown, not 0.
  EXPECT_FALSE(file_system_space("/proc"));
}

class BytesToCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source_ / "data");
    write(source_ / "a.bin", 100'000);
    write(source_ / "data/b.bin", 50'000);
  }

  static void write(const fs::path& file, std::size_t bytes) {
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
  }
  FolderMove move() const {
    return {.folder = source_.string(), .destination = destination_.string(), .name = "Foo"};
  }
  core::Result<std::uint64_t> to_copy(std::uint64_t unit) const {
    // The source is measured again on each call, in the same unit that bytes_to_copy is given.
    return bytes_to_copy(move(), folder_needs(source_.string(), unit).value(), unit);
  }

  testing::TempFolder root_{"free-space-"};
  fs::path source_ = root_.path() / "internal/Foo";
  fs::path destination_ = root_.path() / "sd/Foo";
};

// Counted in the target's unit: two folders and two files take 2 + 1 + 1 clusters of 128 KiB.
TEST_F(BytesToCopy, IsTheFolderInTheTargetsUnitLessWhatAnEarlierCopyLeft) {
  constexpr std::uint64_t kCluster = 128 * 1024;
  EXPECT_EQ(to_copy(kCluster), 4 * kCluster);
  // With a unit of 1 byte, each folder counts as one unit on top of 100,000 + 50,000 file bytes.
  EXPECT_EQ(to_copy(1), 150'000u + 2);

  fs::create_directories(destination_);
  write(destination_ / "a.bin", 100'000);
  // The earlier copy's folder and a.bin take two clusters, so two of the four remain.
  EXPECT_EQ(to_copy(kCluster), 2 * kCluster);

  write(destination_ / "c.bin", 300'000);  // more than the source: nothing is left to copy
  // 300,000 bytes take three clusters, so the destination's five clusters exceed the source's
  // four. The result is 0, not a wrapped-around difference.
  EXPECT_EQ(to_copy(kCluster), 0u);
}

TEST_F(BytesToCopy, IsUnknownWhenAnEarlierCopyCannotBeRead) {
  fs::create_directories(destination_.parent_path());
  write(destination_, 10);  // a file where the copy would be
  // A file standing where the destination folder should be makes the earlier copy unreadable, so
  // no byte count is returned.
  EXPECT_FALSE(to_copy(4096));
}

}  // namespace
}  // namespace tarnwick::migration

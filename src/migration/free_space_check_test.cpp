#include "migration/free_space_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "lutris/game_size_cache.h"
#include "storage/disk_usage.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::migration {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(FreeSpaceCheck, MarginIsOnePercentUpToOneGibibyte) {
  EXPECT_EQ(space_margin(0), 0u);
  EXPECT_EQ(space_margin(99), 0u);
  EXPECT_EQ(space_margin(8 * 1024 * 1024), 83886u);
  EXPECT_EQ(space_margin(100 * kGiB), kGiB);
  EXPECT_EQ(space_margin(100 * kGiB + 100), kGiB);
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
  const Case cases[] = {
      // Margin 10,000 bytes, so 500,000 of the 510,000 free bytes may be used.
      {"exactly what may be used", 500'000, {.available = 510'000, .size = 1'000'000}, std::nullopt},
      {"one byte more", 500'001, {.available = 510'000, .size = 1'000'000},
       kPrefix + "489 KB needed, 498 KB free"},
      {"need rounds up, free rounds down", 3073, {.available = 3071, .size = 0},
       kPrefix + "4 KB needed, 2 KB free"},
      {"whole KiB stay whole", 5120, {.available = 4096, .size = 0},
       kPrefix + "5 KB needed, 4 KB free"},
      {"nothing left to copy fits a full disk", 0, {.available = 0, .size = 1'000'000}, std::nullopt},
      {"free space inside the margin", 1, {.available = 9'000, .size = 1'000'000},
       kPrefix + "1 KB needed, 8 KB free"},
      // 1% of 1 TiB would be about 11 GB; only 1 GiB is held back.
      {"capped margin, fits", 2 * kGiB, {.available = 3 * kGiB, .size = std::uint64_t{1} << 40},
       std::nullopt},
      {"capped margin, one byte over", 2 * kGiB + 1,
       {.available = 3 * kGiB, .size = std::uint64_t{1} << 40},
       kPrefix + "2097153 KB needed, 3145728 KB free"},
      {"sizes near the limit", UINT64_MAX, {.available = UINT64_MAX - 1, .size = UINT64_MAX},
       kPrefix + "18014398509481984 KB needed, 18014398509481983 KB free"},
  };
  for (const auto& [name, needed, space, refusal] : cases) {
    EXPECT_EQ(shortfall_message(needed, space, "sd", "Foo"), refusal) << name;
  }
}

TEST(FreeSpaceCheck, ReadsTheFileSystemOfAnExistingPathOnly) {
  auto space = file_system_space("/");
  ASSERT_TRUE(space);
  EXPECT_GT(space->size, 0u);
  EXPECT_LE(space->available, space->size);
  EXPECT_FALSE(file_system_space("/nowhere/at/all"));
}

class BytesToCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    fs::create_directories(source_);
    write(source_ / "a.bin", 100'000);
    write(source_ / "b.bin", 50'000);
  }
  void TearDown() override { (void)testing::remove_tree(root_); }

  static void write(const fs::path& file, std::size_t bytes) {
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
  }
  static std::uint64_t du_bytes(const fs::path& folder) {
    return storage::du_total(folder.string(), storage::DuUnit::bytes, std::nullopt).value();
  }
  FolderMove move() const {
    return {.folder = source_.string(), .destination = destination_.string(), .name = "Foo"};
  }
  void cache_size(std::string stamp, std::uint64_t bytes) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    lutris::Cache cache;
    cache.entries[source_.string()] = {.stamp = std::move(stamp), .bytes = bytes,
                                       .measured_at = static_cast<std::uint64_t>(now.count())};
    ASSERT_TRUE(lutris::save_cache(cache));
  }

  testing::ScopedEnv env_;
  fs::path root_ = testing::make_temp_dir("free-space-");
  fs::path source_ = root_ / "internal/Foo";
  fs::path destination_ = root_ / "sd/Foo";
};

TEST_F(BytesToCopy, IsTheFolderLessWhatAnEarlierCopyLeft) {
  const std::uint64_t whole = du_bytes(source_);
  EXPECT_GE(whole, 150'000u);
  EXPECT_EQ(bytes_to_copy(move()), whole);

  fs::create_directories(destination_);
  write(destination_ / "a.bin", 100'000);
  EXPECT_EQ(bytes_to_copy(move()), whole - du_bytes(destination_));

  write(destination_ / "c.bin", 300'000);  // more than the source: nothing is left to copy
  EXPECT_EQ(bytes_to_copy(move()), 0u);
}

TEST_F(BytesToCopy, AFreshCachedSizeStandsInForDu) {
  cache_size(lutris::folder_stamp(source_.string()), 5'000'000'000);
  EXPECT_EQ(bytes_to_copy(move()), 5'000'000'000u);

  cache_size("1", 5'000'000'000);  // the folder changed since it was measured
  EXPECT_EQ(bytes_to_copy(move()), du_bytes(source_));
}

TEST_F(BytesToCopy, IsUnknownWhenTheFolderCannotBeMeasured) {
  EXPECT_FALSE(bytes_to_copy({.folder = (root_ / "gone").string(),
                              .destination = destination_.string(), .name = "gone"}));
}

}  // namespace
}  // namespace tarnwick::migration

/*
 * Tests content_totals on trees in a temporary folder: counts over a sparse file, a hard link,
 * symbolic links and an empty folder, and the messages for a file, a missing path and an
 * unreadable folder.
 */
#include "migration/content_totals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

class ContentTotalsTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_{"content-totals-test-"};
};

// Content, not allocation: a sparse file counts its full size, a hard link counts again, a link
// and an empty folder count nothing.
TEST_F(ContentTotalsTest, CountsRegularFilesAndTheirSizes) {
  fs::create_directories(dir_.path() / "game/empty");
  std::ofstream(dir_.path() / "game/a.txt") << "12345";
  {
    std::ofstream sparse(dir_.path() / "game/sparse.bin");
    sparse.seekp(1 << 20);
    sparse << 'x';
  }
  fs::create_hard_link(dir_.path() / "game/a.txt", dir_.path() / "game/a-again.txt");
  fs::create_symlink("a.txt", dir_.path() / "game/link");
  fs::create_symlink("/usr", dir_.path() / "game/usr");

  // The path ends in a slash; the totals are still those of the folder's contents.
  const auto totals = content_totals((dir_.path() / "game/").string());
  ASSERT_TRUE(totals.has_value()) << totals.error();
  // Worked: a.txt and its hard link give 5 + 5 bytes, and the sparse file seeks to 1 << 20 and
  // writes one byte, giving 1048577; that makes three files, with links and folders not counted.
  EXPECT_EQ(*totals, (ContentTotals{.files = 3, .bytes = 5 + 5 + (1 << 20) + 1}));
  EXPECT_EQ(content_totals((dir_.path() / "game/empty").string()), (ContentTotals{}));
}

TEST_F(ContentTotalsTest, WhatCannotBeReadFails) {
  std::ofstream(dir_.path() / "file") << "x";
  EXPECT_EQ(content_totals((dir_.path() / "file").string()).error().message(),
            (dir_.path() / "file").string() + ": not a folder");
  EXPECT_EQ(content_totals((dir_.path() / "missing").string()).error().message(),
            (dir_.path() / "missing").string() + ": No such file or directory");
  if (::geteuid() == 0) return;  // root reads every folder
  fs::create_directories(dir_.path() / "locked/inner");
  fs::permissions(dir_.path() / "locked/inner", fs::perms::none);
  // The error names the unreadable inner folder, not the folder the walk started from.
  EXPECT_EQ(content_totals((dir_.path() / "locked").string()).error().message(),
            (dir_.path() / "locked/inner").string() + ": Permission denied");
  fs::permissions(dir_.path() / "locked/inner", fs::perms::owner_all);
}

}  // namespace
}  // namespace tarnwick::migration

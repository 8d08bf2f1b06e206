/*
 * Tests open_work_folder, clear_work_folder and remove_old_copy on a temporary library root
 * "Games" beside a folder "elsewhere" where a planted link can lead. Each planted case puts a
 * link, a plain file or a folder owned by another user where the work folder belongs. It then
 * expects opening to fail with the fixed message and clearing to leave the entry. It also expects
 * removing an old copy to fall back to deleting it in place, with "elsewhere" unchanged
 * throughout.
 */
#include "migration/work_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

class WorkFolderTest : public ::testing::Test {
 protected:
  fs::path work() const { return root_ / ".tarnwick-storage"; }

  testing::TempFolder dir_{"work-folder-test-"};
  fs::path root_ = dir_.path() / "Games";
  /// A folder outside the root with files of its own, where a planted link leads.
  fs::path elsewhere_ = dir_.path() / "elsewhere";

  void SetUp() override {
    fs::create_directories(root_);
    // "probe" is one of the subfolder names, so a link followed into elsewhere would find one
    // ready.
    fs::create_directories(elsewhere_ / "probe");
    std::ofstream(elsewhere_ / "probe/keep") << "keep";
  }

  void expect_elsewhere_untouched() const {
    EXPECT_TRUE(fs::exists(elsewhere_ / "probe/keep"));
    // Exactly one entry, "probe": nothing was made beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere_), fs::directory_iterator()), 1);
  }
};

TEST_F(WorkFolderTest, IsMadeForItsOwnerAloneAndTightenedWhenFound) {
  auto made = open_work_folder(root_.string());
  ASSERT_TRUE(made && *made);
  EXPECT_EQ(fs::status(work()).permissions(), fs::perms::owner_all);
  // Loosened to 0777; opening again must set 0700 back.
  fs::permissions(work(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  ASSERT_TRUE(open_work_folder(root_.string()).has_value());
  EXPECT_EQ(fs::status(work()).permissions(), fs::perms::owner_all);
}

struct Planted {
  const char* what;
  std::function<void(const fs::path& work, const fs::path& elsewhere)> plant;
  bool needs_root = false;  ///< only root can give a folder away
};

class PlantedWorkFolder : public WorkFolderTest, public ::testing::WithParamInterface<Planted> {};

// Whatever stands in its place, nothing outside the root is made or deleted through it.
TEST_P(PlantedWorkFolder, IsRefusedAndLeftAlone) {
  if (GetParam().needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root";
  GetParam().plant(work(), elsewhere_);
  auto opened = open_work_folder(root_.string());
  ASSERT_FALSE(opened.has_value());
  // The path is the root joined with the work folder's name, as the user sees it.
  EXPECT_EQ(opened.error().message(), work().string() + " is not a folder of this user's");

  clear_work_folder(root_.string());
  // symlink_status, so a planted link counts as present without being followed.
  EXPECT_TRUE(fs::exists(fs::symlink_status(work())));

  fs::create_directories(root_ / "Old/sub");
  // With the work folder refused, the old copy is deleted where it lies, and the call still
  // succeeds.
  ASSERT_TRUE(remove_old_copy((root_ / "Old").string(), root_.string()).has_value());
  EXPECT_FALSE(fs::exists(root_ / "Old"));
  expect_elsewhere_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    WorkFolders, PlantedWorkFolder,
    ::testing::Values(Planted{"link",
                              [](const fs::path& work, const fs::path& elsewhere) {
                                // elsewhere holds a "probe" folder, so a followed link would look
                                // like a work folder already in use.
                                fs::create_directory_symlink(elsewhere, work);
                              }},
                      Planted{"file", [](const fs::path& work,
                                         const fs::path&) { std::ofstream(work) << "x"; }},
                      Planted{"stranger",
                              [](const fs::path& work, const fs::path&) {
                                if (::geteuid() != 0)
                                  GTEST_SKIP() << "only root can give a folder away";
                                fs::create_directory(work);
                                // Run as root, the root folder belongs to root too, so uid 4321 is
                                // none of the trusted owners.
                                ASSERT_EQ(::chown(work.c_str(), 4321, 4321), 0);
                              }}),
    [](const ::testing::TestParamInfo<Planted>& param) { return param.param.what; });

TEST_F(WorkFolderTest, AnOldCopyIsDeletedInsideItAndARootNobodyMayWriteToGetsNone) {
  fs::create_directories(root_ / "Old/sub");
  std::ofstream(root_ / "Old/sub/file") << "x";
  ASSERT_TRUE(remove_old_copy((root_ / "Old").string(), root_.string()).has_value());
  EXPECT_FALSE(fs::exists(root_ / "Old"));
  // The old copy was renamed into "removing" and deleted there, leaving that folder empty.
  EXPECT_TRUE(fs::is_empty(work() / "removing"));

  std::ofstream(dir_.path() / "file") << "x";
  // A plain file given as the root cannot be opened as a folder: the result holds an empty value,
  // not an error.
  auto none = open_work_folder((dir_.path() / "file").string());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace tarnwick::migration

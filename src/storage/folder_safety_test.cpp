#include "storage/folder_safety.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::storage {
namespace {

/// Two volumes, "internal" (a folder of the system disk) and "sd" (a card's root below its
/// mount folder, with nothing mounted there), a third volume nested in the first, a home
/// folder, and a folder outside every root with links into it.
class FolderSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"internal/Games/Foo", "internal/Games/Nested/Games", "sd/Games",
                               "home/player", "elsewhere/Foo"}) {
      fs::create_directories(base() / folder);
    }
    fs::create_directory_symlink(base() / "elsewhere/Foo", base() / "internal/Games/Link");
    fs::create_directory_symlink(base() / "elsewhere", base() / "internal/Games/Via");
    env_.set("HOME", (base() / "home/player").string());
  }

  fs::path base() const { return dir_.path(); }

  FolderSafety safety() const {
    return FolderSafety({{"internal", (base() / "internal/Games").string()},
                         {"nested", (base() / "internal/Games/Nested/Games").string()},
                         {"sd", (base() / "sd/Games").string()},
                         {"system", "/usr/share"}},
                        {{"sd", (base() / "sd").string()}});
  }

  testing::TempFolder dir_{"folder-safety-test-"};
  testing::ScopedEnv env_;
};

/// A folder below the temporary folder, and either how it is judged (the storage and the path
/// below its resolved root) or why it must not be touched.
struct Judging {
  std::string folder;
  std::variant<std::pair<std::string, std::string>, FolderRisk> outcome;
};

TEST_F(FolderSafetyTest, JudgesEachFolderAsWrittenAndAsResolved) {
  const Judging cases[] = {
      {"internal/Games/Foo", std::pair{"internal", "Foo"}},
      {"internal/Games/Bar/../Foo/", std::pair{"internal", "Foo"}},
      {"internal/Games/Missing", std::pair{"internal", "Missing"}},
      // A link is judged where it stands: removing it removes the link.
      {"internal/Games/Link", std::pair{"internal", "Link"}},
      {"internal/Games/Nested/Games/Foo", std::pair{"nested", "Foo"}},
      {"internal/Games/Via/Foo", FolderRisk::outside_roots},
      {"internal/Games/../Other", FolderRisk::outside_roots},
      {"elsewhere/Foo", FolderRisk::outside_roots},
      {"internal/Games", FolderRisk::storage_place},
      {"sd", FolderRisk::storage_place},
      {"internal/Games/Nested", FolderRisk::holds_storage_place},
      {"internal/Games/Windows PC/Foo", FolderRisk::windows_share},
      {"home", FolderRisk::home_or_parent},
      {"home/player", FolderRisk::home_or_parent},
  };
  for (const Judging& judging : cases) {
    const auto judged = safety().judge((base() / judging.folder).string());
    if (const auto* risk = std::get_if<FolderRisk>(&judging.outcome)) {
      ASSERT_FALSE(judged.has_value()) << judging.folder;
      EXPECT_EQ(judged.error().kind(), core::ErrorKind::unsafe_folder) << judging.folder;
      EXPECT_EQ(folder_risk(judged.error()), *risk) << judging.folder;
      continue;
    }
    const auto& [key, below] = std::get<std::pair<std::string, std::string>>(judging.outcome);
    ASSERT_TRUE(judged.has_value()) << judging.folder;
    EXPECT_EQ(judged->key, key) << judging.folder;
    EXPECT_EQ(judged->below, below) << judging.folder;
  }
}

TEST_F(FolderSafetyTest, SystemPlacesAreNeverGameFolders) {
  for (const char* folder : {"/", "/.", "/x/..", "//"}) {
    EXPECT_EQ(folder_risk(safety().judge(folder).error()), FolderRisk::filesystem_root) << folder;
  }
  EXPECT_EQ(folder_risk(safety().judge("/usr/share/doc").error()), FolderRisk::system_place);
}

TEST_F(FolderSafetyTest, TellsAMissingFolderFromOneOutOfReach) {
  const FolderSafety rule = safety();
  EXPECT_EQ(rule.unmounted_storage((base() / "internal/Games/Foo").string()), std::nullopt);
  const auto unmounted = rule.unmounted_storage((base() / "sd/Games/Foo").string());
  ASSERT_TRUE(unmounted.has_value());
  EXPECT_EQ(unmounted->key, "sd");
  EXPECT_EQ(unmounted->mount_path, (base() / "sd").string());

  EXPECT_TRUE(rule.root_is_present((base() / "internal/Games/Gone").string()));
  fs::remove(base() / "sd/Games");
  EXPECT_FALSE(rule.root_is_present((base() / "sd/Games/Gone").string()));
  EXPECT_FALSE(rule.root_is_present((base() / "elsewhere/Foo").string()));
}

}  // namespace
}  // namespace tarnwick::storage

#include "core/replaceable_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

namespace fs = std::filesystem;

/// A user id that owns nothing here.
constexpr uid_t kStranger = 3999999999u;

/// <root>/top/bin/program, every entry ours (the test process's), modes as a case sets them;
/// the temporary folder above is ours too, with mode 0700.
class ReplaceablePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    std::ofstream(program()) << "#!/bin/sh\n";
    set_modes(0755, 0755, 0755);
  }

  fs::path top() const { return root_.path() / "top"; }
  fs::path bin() const { return top() / "bin"; }
  fs::path program() const { return bin() / "program"; }

  void set_modes(unsigned top_mode, unsigned bin_mode, unsigned program_mode) const {
    fs::permissions(top(), fs::perms(top_mode));
    fs::permissions(bin(), fs::perms(bin_mode));
    fs::permissions(program(), fs::perms(program_mode));
  }

  testing::TempFolder root_{"replaceable_path_test_"};
};

TEST_F(ReplaceablePathTest, AnyWritableOrOwnedStepOnTheWayMakesThePathReplaceable) {
  struct Case {
    std::string name;
    unsigned top_mode, bin_mode, program_mode;
    uid_t user;
    bool replaceable;
  };
  const uid_t owner = ::getuid();
  const Case cases[] = {
      {"EveryStepAnotherUsersAndClosed", 0755, 0755, 0755, kStranger, false},
      {"ProgramOfTheUser", 0755, 0755, 0755, owner, true},
      {"ProgramWritableByItsGroup", 0755, 0755, 0775, kStranger, true},
      {"ProgramWritableByOthers", 0755, 0755, 0757, kStranger, true},
      {"FolderWritableByItsGroup", 0755, 0775, 0755, kStranger, true},
      {"FolderAboveWritableByOthers", 0757, 0755, 0755, kStranger, true},
      // Like /tmp: others may add entries, but only rename or remove their own.
      {"StickyFolderWritableByOthers", 0755, 01777, 0755, kStranger, false},
      {"StickyFolderAboveWritableByOthers", 01777, 0755, 0755, kStranger, false},
  };
  for (const Case& c : cases) {
    set_modes(c.top_mode, c.bin_mode, c.program_mode);
    EXPECT_EQ(replaceable_by(program().string(), c.user), c.replaceable) << c.name;
  }
}

TEST_F(ReplaceablePathTest, WhatCannotBeToldCountsAsReplaceable) {
  EXPECT_TRUE(replaceable_by((bin() / "missing").string(), kStranger));
  fs::create_symlink(program(), bin() / "link");
  EXPECT_TRUE(replaceable_by((bin() / "link").string(), kStranger));
  EXPECT_FALSE(replaceable_by(program().string(), kStranger));
}

// A folder the user owns can be opened up by the user, whoever owns the program inside it.
TEST_F(ReplaceablePathTest, AFolderOfTheUserOnTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the program to another user";
  ASSERT_EQ(::chown(program().c_str(), kStranger, kStranger), 0);
  EXPECT_FALSE(replaceable_by(program().string(), kStranger - 1));
  EXPECT_TRUE(replaceable_by(program().string(), ::getuid()));
}

}  // namespace
}  // namespace tarnwick::core

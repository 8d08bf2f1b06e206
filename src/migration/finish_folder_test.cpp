/*
 * Tests verify_copy against a source tree of two files, building each copy as a sibling tree under
 * one temporary folder. A copy of the same paths and sizes passes whatever bytes the files hold. A
 * shorter file, a missing file or an extra file fails, and a copy folder that does not exist is an
 * error.
 */
#include "migration/finish_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "migration/copy_verification.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

class VerifyCopyTest : public ::testing::Test {
 protected:
  // Writes each file under dir_/name, making its parent folders first, and returns the tree's
  // root; reusing a name would add to the earlier tree.
  std::string tree(const std::string& name, const std::map<std::string, std::string>& files) {
    for (const auto& [path, contents] : files) {
      fs::create_directories((dir_.path() / name / path).parent_path());
      std::ofstream(dir_.path() / name / path) << contents;
    }
    return (dir_.path() / name).string();
  }

  testing::TempFolder dir_{"verify-copy-test-"};
};

TEST_F(VerifyCopyTest, TheCopyMustHoldTheSameFilesOfTheSameBytes) {
  const std::string source =
      tree("source", {{"a/game.exe", std::string(3000, 'x')}, {"save", "1"}});
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    bool passed;
    std::uint64_t percent;
  };
  // The source holds 3001 bytes: a 1500-byte game.exe leaves 1501 (50%), dropping the one-byte
  // save leaves 3000 (99%, rounded down), and an extra file still reads 100% yet fails.
  const Case cases[] = {
      {"same", {{"a/game.exe", std::string(3000, 'y')}, {"save", "2"}}, true, 100},
      {"short", {{"a/game.exe", std::string(1500, 'x')}, {"save", "1"}}, false, 50},
      {"missing", {{"a/game.exe", std::string(3000, 'x')}}, false, 99},
      {"more", {{"a/game.exe", std::string(3000, 'x')}, {"save", "1"}, {"old", "1"}}, false, 100},
  };
  for (const auto& [name, files, passed, percent] : cases) {
    const auto verification = verify_copy(source, tree(name, files));
    ASSERT_TRUE(verification.has_value()) << verification.error();
    EXPECT_EQ(verification->passed(), passed) << name;
    EXPECT_EQ(verification->percent(), percent) << name;
  }
  // A missing copy is an error carrying its path and the system's message, not a failed
  // verification.
  EXPECT_EQ(verify_copy(source, (dir_.path() / "none").string()).error().message(),
            (dir_.path() / "none").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tarnwick::migration

#include "core/program_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/unique_fd.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

namespace fs = std::filesystem;

/// Two folders for PATH, "first" and "second", removed after the test. Each test looks up a
/// name of its own, since what is remembered lives as long as the test process.
class ProgramPathTest : public ::testing::Test {
 protected:
  std::string folder(const std::string& name) const {
    fs::create_directories(root_.path() / name);
    return (root_.path() / name).string();
  }

  /// <folder>/<name>, with the given permission bits.
  std::string program(const std::string& folder_name, const std::string& name,
                      fs::perms perms = fs::perms::owner_all) const {
    const fs::path file = fs::path(folder(folder_name)) / name;
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, perms);
    return file.string();
  }

  void search(const std::string& path_value) { env_.set("PATH", path_value); }

  testing::TempFolder root_{"program_path_test_"};
  testing::ScopedEnv env_;
};

TEST_F(ProgramPathTest, FirstExecutableFileAlongPathWins) {
  program("first", "pp-tool", fs::perms::owner_read);           // may not be run
  fs::create_directories(root_.path() / "second" / "pp-tool");  // a folder of that name
  const std::string wanted = program("third", "pp-tool");
  search(folder("missing-folder") + ":" + folder("first") + ":" + folder("second") + ":" +
         folder("third"));
  EXPECT_EQ(program_path("pp-tool"), wanted);
}

TEST_F(ProgramPathTest, FailuresAreThoseOfExec) {
  program("first", "pp-locked", fs::perms::owner_read);
  search(folder("first"));
  EXPECT_EQ(program_path("pp-locked"), fail(ErrorKind::not_runnable, system_error_text(EACCES)));
  EXPECT_EQ(program_path("pp-nowhere"), fail(ErrorKind::not_runnable, system_error_text(ENOENT)));
  EXPECT_EQ(program_path(""), fail(ErrorKind::not_runnable, system_error_text(ENOENT)));
}

TEST_F(ProgramPathTest, NameWithSlashIsTakenAsItIs) {
  search(folder("first"));
  EXPECT_EQ(program_path("./pp-relative"), "./pp-relative");
  EXPECT_EQ(program_path("/no/such/pp-tool"), "/no/such/pp-tool");
}

TEST_F(ProgramPathTest, UnsetPathSearchesTheSystemDefault) {
  env_.unset("PATH");
  EXPECT_EQ(program_path("sh"), "/bin/sh");
}

TEST_F(ProgramPathTest, RememberedUntilPathChanges) {
  const std::string later = program("second", "pp-hashed");
  const std::string search_path = folder("first") + ":" + folder("second");
  search(search_path);
  EXPECT_EQ(program_path("pp-hashed"), later);

  // A search now would find this one first; the remembered file is used without searching.
  const std::string earlier = program("first", "pp-hashed");
  EXPECT_EQ(program_path("pp-hashed"), later);

  search(search_path + ":");
  EXPECT_EQ(program_path("pp-hashed"), earlier);

  search(folder("second"));
  EXPECT_EQ(program_path("pp-hashed"), later);
  fs::remove(later);
  forget_program_path("pp-hashed");
  EXPECT_EQ(program_path("pp-hashed"), fail(ErrorKind::not_runnable, system_error_text(ENOENT)));
}

}  // namespace
}  // namespace tarnwick::core

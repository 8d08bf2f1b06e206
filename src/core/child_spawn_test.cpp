#include "core/child_spawn.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/process.h"
#include "core/unique_fd.h"
#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

/// The pid a child wrote to `file`, once it has.
pid_t wait_for_pid_file(const std::string& file) {
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

class ChildSpawn : public ::testing::Test {
 protected:
  std::string dir() const { return dir_.path().string(); }

 private:
  testing::TempFolder dir_{"child_spawn_"};
};

// A program killed outright (a cancel, a crash) must take its children with it: the orphaned
// child comes to us as the subreaper, and must have been ended by SIGKILL, not by finishing.
TEST_F(ChildSpawn, ChildrenEndWithTheProgramThatStartedThem) {
  const std::string pid_file = dir() + "/child.pid";
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    (void)run_captured({"sh", "-c",
                        "echo $$ > '" + pid_file + "'.tmp && mv '" + pid_file + "'.tmp '" +
                            pid_file + "' && exec sleep 5"});
    ::_exit(0);
  }
  const pid_t child = wait_for_pid_file(pid_file);
  ASSERT_GT(child, 0);
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(ChildSpawn, AFailedExecGivesItsErrorAsNotRunnable) {
  auto pid = spawn_child(dir(), {"folder"}, {});
  ASSERT_FALSE(pid.has_value());
  EXPECT_EQ(pid.error(), Error(ErrorKind::not_runnable, system_error_text(EACCES)));
}

}  // namespace
}  // namespace tarnwick::core

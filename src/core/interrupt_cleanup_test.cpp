#include "core/interrupt_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

namespace fs = std::filesystem;

/// Each case runs in a forked process of its own, since the cleanup ends the process it is in.
class InterruptCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(secret()) << "password=secret\n"; }

  fs::path secret() const { return dir_.path() / "secret"; }

  /// The wait status of a forked process that runs `body` and then exits 0.
  static int status_of(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  testing::TempFolder dir_{"interrupt_cleanup_test_"};
};

/// True once `pid` has ended (or is only a zombie waiting for its new parent).
bool ended(pid_t pid) {
  for (int tries = 0; tries < 100; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text) || text.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(EndingSignals, AreThoseThatEndTheProgramAndCanBeCaught) {
  const std::vector<int> signals = ending_signals();
  for (const int signal :
       {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,  SIGFPE,
        SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGXCPU, SIGXFSZ,
        SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMAX}) {
    EXPECT_NE(std::ranges::find(signals, signal), signals.end()) << ::strsignal(signal);
  }
  for (const int signal :
       {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGURG, SIGWINCH}) {
    EXPECT_EQ(std::ranges::find(signals, signal), signals.end()) << ::strsignal(signal);
  }
}

TEST_F(InterruptCleanupTest, AnEndingSignalRemovesTheFileEndsTheChildAndExitsWith128PlusIt) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGPIPE, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(::strsignal(signal));
    std::ofstream(secret()) << "password=secret\n";
    int child_pipe[2];
    ASSERT_EQ(::pipe(child_pipe), 0);
    const int status = status_of([&] {
      InterruptCleanup cleanup(secret().string());
      const pid_t child = ::fork();
      if (child == 0) {  // as a child started for real, without the signals held
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Neither holds the pipe open nor outlives the test when the cleanup misses it.
        ::close(child_pipe[1]);
        ::alarm(30);
        ::pause();
        ::_exit(0);
      }
      ::raise(signal);  // held back until the child is watched
      (void)!::write(child_pipe[1], &child, sizeof child);
      cleanup.watch_child(child);
      ::_exit(0);  // not reached
    });
    ::close(child_pipe[1]);
    pid_t child = -1;
    ASSERT_EQ(::read(child_pipe[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(child_pipe[0]);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(fs::exists(secret()));
    EXPECT_TRUE(ended(child)) << "the child went on";
  }
}

// A fault signal held back would end the program without its handler, leaving the file.
TEST_F(InterruptCleanupTest, ACrashBeforeTheChildIsWatchedStillRemovesTheFile) {
  const std::pair<int, std::function<void()>> crashes[] = {
      {SIGSEGV, [] { ::raise(SIGSEGV); }},
      {SIGBUS, [] { ::raise(SIGBUS); }},
      {SIGABRT, [] { std::abort(); }},
  };
  for (const auto& [signal, crash] : crashes) {
    SCOPED_TRACE(::strsignal(signal));
    std::ofstream(secret()) << "password=secret\n";
    const int status = status_of([&] {
      InterruptCleanup cleanup(secret().string());
      crash();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(fs::exists(secret()));
  }
}

TEST_F(InterruptCleanupTest, AnOrdinaryEndRemovesTheFileAndGivesTheSignalsBack) {
  const int status = status_of([&] {
    { InterruptCleanup cleanup(secret().string()); }
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(fs::exists(secret()));
}

// As under nohup: a signal the program ignores does not end it now either.
TEST_F(InterruptCleanupTest, AnIgnoredSignalStaysIgnored) {
  const int status = status_of([&] {
    ::signal(SIGHUP, SIG_IGN);
    InterruptCleanup cleanup(secret().string());
    cleanup.watch_child(-1);
    ::raise(SIGHUP);
    if (!fs::exists(secret())) ::_exit(1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(secret()));
}

}  // namespace
}  // namespace tarnwick::core

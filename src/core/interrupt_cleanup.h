#pragma once
// What a run that is told to stop, or crashes, must not leave behind: a file holding a secret
// for a child, and the child itself. Every signal that ends the program and can be caught
// would otherwise end it where it stands, and the file would stay on disk.

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tarnwick::core {

/// The signals whose default action ends the program and that a handler can catch: all but
/// SIGKILL, those that stop or continue it and those it ignores by default; the real-time
/// signals included.
std::vector<int> ending_signals();

/// While it lives, every ending signal removes the file at `path`, passes the signal on to the
/// watched child and ends the program with status 128 + the signal, as a shell reports a program
/// a signal ended. A signal the program was started ignoring (nohup) stays ignored.
/// The signals are held back until watch_child(), so that one arriving while the file is
/// written or the child is being started is not lost; those a fault raises (SIGSEGV, SIGBUS,
/// SIGFPE, SIGILL, SIGTRAP, SIGSYS) are not, since the kernel ends a program whose fault signal
/// is held back without running its handler. One at a time, on the main thread.
class InterruptCleanup {
 public:
  explicit InterruptCleanup(std::string path);
  /// Removes the file, then lets held signals through (one that came meanwhile still ends the
  /// program) and gives the signals back their previous handling.
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  /// The child the signals also end, from now on; lets them through.
  void watch_child(pid_t pid);

 private:
  struct PreviousAction {
    int signal = 0;
    struct sigaction action {};
  };

  std::string path_;
  std::vector<PreviousAction> previous_;
  sigset_t previous_mask_{};
};

}  // namespace tarnwick::core

#pragma once
// What a run that is told to stop must not leave behind: a file holding a secret for a child,
// and the child itself. SIGTERM, SIGHUP and SIGINT otherwise end the program where it stands,
// and the file would stay on disk until some later run.

#include <sys/types.h>

#include <array>
#include <csignal>
#include <string>

namespace tarnwick::core {

/// While it lives, SIGTERM, SIGHUP and SIGINT remove the file at `path`, pass the signal on to
/// the watched child and end the program with status 128 + the signal, as a shell reports a
/// program a signal ended. A signal the program was started ignoring (nohup) stays ignored.
/// The signals are held back until watch_child(), so that one arriving while the file is
/// written or the child is being started is not lost. One at a time, on the main thread.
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
  static constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGHUP, SIGINT};

  std::string path_;
  std::array<struct sigaction, kStopSignals.size()> previous_{};
  sigset_t previous_mask_{};
};

}  // namespace tarnwick::core

#include "core/interrupt_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace tarnwick::core {
namespace {

// What the handler works on: set before the handler is installed, read only by it.
std::atomic<const char*> g_file_to_remove{nullptr};
std::atomic<pid_t> g_child_to_stop{-1};

static_assert(std::atomic<const char*>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);

/// Async-signal-safe calls only.
extern "C" void remove_file_stop_child_and_exit(int signal) {
  if (const char* path = g_file_to_remove.load()) ::unlink(path);
  if (const pid_t child = g_child_to_stop.load(); child > 0) ::kill(child, signal);
  ::_exit(128 + signal);
}

}  // namespace

InterruptCleanup::InterruptCleanup(std::string path) : path_(std::move(path)) {
  g_file_to_remove.store(path_.c_str());
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kStopSignals) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_mask_);

  struct sigaction action {};
  action.sa_handler = remove_file_stop_child_and_exit;
  action.sa_mask = held;  // a second signal waits for the first one's cleanup
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

InterruptCleanup::~InterruptCleanup() {
  g_child_to_stop.store(-1);
  ::unlink(path_.c_str());
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
  g_file_to_remove.store(nullptr);
}

void InterruptCleanup::watch_child(pid_t pid) {
  g_child_to_stop.store(pid);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace tarnwick::core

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

/// The highest signal number of the standard (not real-time) ones.
constexpr int kLastStandardSignal = 31;

/// Async-signal-safe calls only.
extern "C" void remove_file_stop_child_and_exit(int signal) {
  if (const char* path = g_file_to_remove.load()) ::unlink(path);
  if (const pid_t child = g_child_to_stop.load(); child > 0) ::kill(child, signal);
  ::_exit(128 + signal);
}

bool ends_by_default(int signal) {
  switch (signal) {
    case SIGKILL:  // cannot be caught
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:  // ignored by default
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

bool raised_by_a_fault(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<int> ending_signals() {
  std::vector<int> signals;
  for (int signal = 1; signal <= kLastStandardSignal; ++signal) {
    if (ends_by_default(signal)) signals.push_back(signal);
  }
  // The C library keeps the numbers between the standard ones and SIGRTMIN for itself.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

InterruptCleanup::InterruptCleanup(std::string path) : path_(std::move(path)) {
  g_file_to_remove.store(path_.c_str());
  const std::vector<int> signals = ending_signals();
  sigset_t all;
  sigset_t held;
  sigemptyset(&all);
  sigemptyset(&held);
  for (const int signal : signals) {
    sigaddset(&all, signal);
    if (!raised_by_a_fault(signal)) sigaddset(&held, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_mask_);

  struct sigaction action {};
  action.sa_handler = remove_file_stop_child_and_exit;
  action.sa_mask = all;  // a second signal waits for the first one's cleanup
  for (const int signal : signals) {
    PreviousAction& previous = previous_.emplace_back(PreviousAction{.signal = signal});
    ::sigaction(signal, nullptr, &previous.action);
    if (previous.action.sa_handler != SIG_IGN) ::sigaction(signal, &action, nullptr);
  }
}

InterruptCleanup::~InterruptCleanup() {
  g_child_to_stop.store(-1);
  ::unlink(path_.c_str());
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  for (const PreviousAction& previous : previous_) {
    ::sigaction(previous.signal, &previous.action, nullptr);
  }
  g_file_to_remove.store(nullptr);
}

void InterruptCleanup::watch_child(pid_t pid) {
  g_child_to_stop.store(pid);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

}  // namespace tarnwick::core

#include "core/child_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "core/unique_fd.h"

extern char** environ;

namespace tarnwick::core {
namespace {

// The child runs on a stack in our memory: an address-checking build must not mark redzones
// in it that our own later frames would then trip over.
#if defined(__SANITIZE_ADDRESS__)
#define CHILD_CODE __attribute__((no_sanitize_address))
#else
#define CHILD_CODE
#endif

/// Puts `fd` on `target`, clearing close-on-exec there (dup2 onto itself would keep it).
CHILD_CODE bool place_stream(int fd, int target) {
  if (fd < 0) return true;
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

/// What the child needs between clone and exec, and where it leaves the errno of a failure.
struct Launch {
  const char* file;
  char* const* arguments;
  ChildStreams streams;
  pid_t parent;
  int error = 0;  ///< written by the child when it cannot exec; the parent reads it after
};

/// Runs in the child between clone and exec, in the parent's memory while the parent waits:
/// only async-signal-safe calls, no allocation, nothing changed but `launch.error`.
CHILD_CODE int become_program(void* argument) {
  Launch& launch = *static_cast<Launch*>(argument);
  // The signal dispositions are the child's own copy; the parent's stay as they are.
  ::signal(SIGPIPE, SIG_DFL);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the line above took effect.
  if (::getppid() != launch.parent) ::_exit(127);
  if (place_stream(launch.streams.in, STDIN_FILENO) &&
      place_stream(launch.streams.out, STDOUT_FILENO) &&
      place_stream(launch.streams.err, STDERR_FILENO)) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(launch.file, launch.arguments, environ);
  }
  launch.error = errno;
  ::_exit(127);
}

/// Blocks every signal in the calling thread while it lives, so that none is handled in a
/// child still sharing our memory; restores the mask after.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

Result<pid_t> spawn_child(const std::string& file, const std::vector<std::string>& argv,
                          const ChildStreams& streams) {
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  Launch launch{.file = file.c_str(),
                .arguments = arguments.data(),
                .streams = streams,
                .parent = ::getpid()};
  // The child shares our memory until it execs and we wait until then (CLONE_VFORK): no page
  // tables to copy and no copy-on-write faults in a busy parent, which a fork costs. It runs
  // on a stack of its own, as this one is in use.
  constexpr std::size_t kChildStackSize = 64 * 1024;
  alignas(64) std::array<char, kChildStackSize> child_stack;
  pid_t pid;
  {
    const AllSignalsBlocked blocked;
    pid = ::clone(become_program, child_stack.data() + child_stack.size(),
                  CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
  }
#if defined(__SANITIZE_ADDRESS__)
  __asan_unpoison_memory_region(child_stack.data(), child_stack.size());
#endif
  if (pid < 0) return fail(system_error_text(errno));
  if (launch.error != 0) {
    ::waitpid(pid, nullptr, 0);
    const bool missing = launch.error == ENOENT || launch.error == EACCES;
    return fail(missing ? ErrorKind::not_runnable : ErrorKind::failed,
                system_error_text(launch.error));
  }
  return pid;
}

}  // namespace tarnwick::core

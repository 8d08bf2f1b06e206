#include "core/child_spawn.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "core/unique_fd.h"

extern char** environ;

namespace tarnwick::core {
namespace {

/// Puts `fd` on `target`, clearing close-on-exec there (dup2 onto itself would keep it).
bool place_stream(int fd, int target) {
  if (fd < 0) return true;
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

/// Runs in the child between fork and exec: only async-signal-safe calls, no allocation. The
/// errno of whatever failed goes to `report_fd`; a successful exec closes it unwritten.
[[noreturn]] void become_program(const char* file, char* const* arguments,
                                 const ChildStreams& streams, pid_t parent, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the line above took effect.
  if (::getppid() != parent) ::_exit(127);
  if (place_stream(streams.in, STDIN_FILENO) && place_stream(streams.out, STDOUT_FILENO) &&
      place_stream(streams.err, STDERR_FILENO)) {
    ::execve(file, arguments, environ);
  }
  const int error = errno;
  (void)!::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

/// The errno the child reported before exec, or 0 once exec closed the pipe.
int read_child_report(int report_fd) {
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report_fd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

std::expected<pid_t, int> spawn_child(const std::string& file, const std::vector<std::string>& argv,
                                      const ChildStreams& streams) {
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  std::array<int, 2> report{};
  if (::pipe2(report.data(), O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno);
  if (pid == 0) become_program(file.c_str(), arguments.data(), streams, parent, report_write.get());
  report_write.reset();
  if (int error = read_child_report(report_read.get()); error != 0) {
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(error);
  }
  return pid;
}

}  // namespace tarnwick::core

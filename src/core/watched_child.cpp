#include "core/watched_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>

#include "core/unique_fd.h"

namespace tarnwick::core {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kResultFd = 3;
/// How often the child's progress is looked at.
constexpr std::chrono::milliseconds kLook{250};

/// What the process has done so far: its run time in nanoseconds and the times it woke from a
/// wait. Both stand still only while it sleeps in one call.
std::string own_progress(const std::string& proc) {
  std::ifstream schedstat(proc + "/schedstat");
  std::string run_time;
  schedstat >> run_time;
  std::ifstream status(proc + "/status");
  std::string switches;
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches") != std::string::npos) switches += line;
  }
  return run_time + switches;
}

/// The child's progress and that of the tools it runs (chown, rsync), which it waits for.
std::string progress_of(pid_t child) {
  const std::string proc = "/proc/" + std::to_string(child);
  std::string progress = own_progress(proc);
  std::ifstream children(proc + "/task/" + std::to_string(child) + "/children");
  for (pid_t tool = 0; children >> tool;) progress += own_progress("/proc/" + std::to_string(tool));
  return progress;
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

/// The child: its standard streams on /dev/null, only the result pipe kept; "+" and the text,
/// or "-" and the error.
[[noreturn]] void work_in_child(const std::function<Result<std::string>()>& work, int result_fd) {
  if (::dup2(result_fd, kResultFd) < 0) ::_exit(1);
  ::close_range(kResultFd + 1, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard <= 2; ++standard) (void)::dup2(null, standard);
  if (null > kResultFd) ::close(null);
  Result<std::string> done = work();
  write_all(kResultFd, done ? "+" + *done : "-" + done.error().message());
  ::_exit(0);
}

/// Reads the child's result until it ends, or until it got nowhere for `idle_limit`.
std::optional<std::string> collect(int result, pid_t child, std::chrono::milliseconds idle_limit) {
  std::string text;
  std::string progress = progress_of(child);
  auto idle_since = Clock::now();
  for (;;) {
    pollfd waiting{.fd = result, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(kLook.count()));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0) {
      char buffer[8192];
      const ssize_t got = ::read(result, buffer, sizeof buffer);
      if (got == 0) return text;
      if (got < 0 && errno != EINTR) return std::nullopt;
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
      idle_since = Clock::now();
      continue;
    }
    if (std::string now = progress_of(child); now != progress) {
      progress = std::move(now);
      idle_since = Clock::now();
    } else if (Clock::now() - idle_since >= idle_limit) {
      return std::nullopt;
    }
  }
}

}  // namespace

Result<std::string> run_watched(const std::function<Result<std::string>()>& work,
                                std::chrono::milliseconds idle_limit,
                                const std::string& silent_error) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(ErrorKind::silent, silent_error);
  UniqueFd result(ends[0]);
  UniqueFd result_end(ends[1]);
  const pid_t child = ::fork();
  if (child == 0) work_in_child(work, result_end.get());
  result_end.reset();
  if (child < 0) return fail(ErrorKind::silent, silent_error);
  std::optional<std::string> text = collect(result.get(), child, idle_limit);
  if (!text) {
    // Not waited for: a call asleep on a dead share may never return.
    (void)::kill(child, SIGKILL);
    return fail(ErrorKind::silent, silent_error);
  }
  (void)::waitpid(child, nullptr, 0);
  if (text->starts_with('+')) return text->substr(1);
  if (text->starts_with('-')) return fail(text->substr(1));
  return fail(ErrorKind::silent, silent_error);  // ended without a word: it died
}

Result<void> run_watched(const std::function<Result<void>()>& work,
                         std::chrono::milliseconds idle_limit, const std::string& silent_error) {
  const auto done = [&]() -> Result<std::string> {
    TRY(work());
    return std::string();
  };
  TRY(run_watched(std::function<Result<std::string>()>(done), idle_limit, silent_error));
  return {};
}

}  // namespace tarnwick::core

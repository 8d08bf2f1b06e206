/*
 * Runs the program under test in a sandbox through setsid, reads its standard output line by line
 * through a pipe, and at a point the KillPoint chooses, after a number of lines or after a time,
 * either sends SIGKILL or runs a callback instead and lets the run go on. run_and_kill then waits
 * for the run and reports its lines, the time it took, and whether SIGKILL ended it or else its
 * exit code. processes_still_running scans the real /proc for processes that are not zombies and
 * whose command line holds a marker, retrying briefly while they die.
 */
#include "support/killed_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <thread>

#include "core/child_spawn.h"
#include "core/program_path.h"
#include "core/unique_fd.h"

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Started {
  pid_t pid = -1;
  core::UniqueFd out;
};

/// setsid gives the run a process group of its own whose id is the run's pid.
Started start(const Sandbox& sandbox, const Argv& args) {
  Argv argv = sandbox.command_line(TARNWICK_PROGRAM, args);
  // The program name is put in front as argv[0], since setsid runs the sandbox's command line as
  // its arguments.
  argv.insert(argv.begin(), "setsid");
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  core::UniqueFd read_end(pipe_ends[0]);
  // The parent's write end lives only until start returns, so end of file on the read end depends
  // on the child side alone.
  core::UniqueFd write_end(pipe_ends[1]);
  core::UniqueFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  auto setsid = core::program_path("setsid");
  if (!setsid) throw std::runtime_error("setsid not found");
  auto pid = core::spawn_child(*setsid, argv,
                               {.in = nothing.get(), .out = write_end.get(), .err = nothing.get()});
  if (!pid) throw std::runtime_error("cannot start the program");
  return {.pid = *pid, .out = std::move(read_end)};
}

// A partial last line stays in pending: "a\nb" adds "a" and leaves "b", and a final line without a
// newline never reaches lines.
void split_lines(std::string& pending, std::vector<std::string>& lines) {
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    lines.push_back(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
}

int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  // -1 makes poll wait for output without a time limit.
  if (!deadline) return -1;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  // A deadline already passed clamps to 0, so poll returns at once; 30 ms left gives 30.
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

KilledRun run_and_kill(const Sandbox& sandbox, const Argv& args, const KillPoint& point) {
  const auto began = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (point.after) deadline = began + *point.after;
  Started run = start(sandbox, args);
  KilledRun result;
  std::string pending;
  std::optional<int> after_lines = point.after_lines;
  // Past the point: killed, or the action done and the point gone.
  auto reach_point = [&] {
    // With a callback, both points are cleared so it runs only once, and the loop keeps reading to
    // the end of output.
    if (point.instead) {
      point.instead();
      after_lines.reset();
      deadline.reset();
      return false;
    }
    ::kill(point.whole_group ? -run.pid : run.pid, SIGKILL);
    result.killed = true;
    return true;
  };
  while (!result.killed) {
    // Checked before each poll so a count already reached by earlier reads acts without waiting
    // for more output.
    if (after_lines && static_cast<int>(result.lines.size()) >= *after_lines) {
      if (reach_point()) break;
    }
    pollfd watched{.fd = run.out.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, poll_timeout(deadline));
    // A poll timeout means the deadline has been reached.
    if (ready == 0) {
      if (reach_point()) break;
      continue;
    }
    std::array<char, 8192> buffer{};
    const ssize_t got = ::read(run.out.get(), buffer.data(), buffer.size());
    // End of output or a read error leaves the loop without a kill.
    if (got <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(got));
    split_lines(pending, result.lines);
  }
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  result.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  // A killed run's status says SIGKILL; a run that ended first says how it ended.
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    result.killed = true;
  } else {
    result.killed = false;
    // An end by another signal is reported the way shells report it: SIGTERM (15) gives 143.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

namespace {

/// A process can end while its /proc files are read; its files then read as empty.
std::string proc_file_text(const std::filesystem::path& path) {
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  // A process that ended before the open reads as empty text.
  if (!fd.is_open()) return text;
  std::array<char, 4096> buffer{};
  for (ssize_t got; (got = ::read(fd.get(), buffer.data(), buffer.size())) > 0;) {
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::vector<std::string> processes_still_running(const std::string& marker) {
  std::vector<std::string> running;
  // At most 40 scans 50 ms apart, about two seconds, for processes that are still dying.
  for (int tries = 0; tries < 40; ++tries) {
    running.clear();
    std::error_code error;
    // The error_code form stops the scan instead of throwing when /proc cannot be read.
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      // Only folders named by digits alone are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string text = proc_file_text(entry->path() / "cmdline");
      const std::string stat_text = proc_file_text(entry->path() / "stat");
      // The state follows the parenthesised command name in stat; Z marks a process that has ended
      // but has not been reaped.
      const bool zombie = stat_text.find(") Z ") != std::string::npos;
      // cmdline keeps its NUL separators, so the marker is searched in the whole raw text and that
      // text is returned.
      if (!zombie && text.find(marker) != std::string::npos) running.push_back(text);
    }
    if (running.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return running;
}

}  // namespace tarnwick::testing

#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <thread>

#include "core/child_spawn.h"
#include "core/program_path.h"
#include "core/unique_fd.h"

namespace tarnwick::core {
namespace {

constexpr std::size_t kReadBufferSize = 8192;
/// How long a killed child is given to end before it is no longer waited for.
constexpr std::chrono::milliseconds kKillGrace{1000};

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

enum class Output { inherited, captured, lines, merged };

/// Where the child's standard streams come from and go to, and how long it may take.
struct Redirection {
  std::optional<std::string> stdin_path;  ///< nullopt: inherited, unless `stdin_fd` is set
  int stdin_fd = -1;                      ///< a file the caller opened, used as it is
  Output out = Output::captured;
  Output err = Output::captured;         ///< inherited, captured or merged into `out`
  const LineHandler* on_line = nullptr;  ///< set when `out` is Output::lines
  LineEnds line_ends = LineEnds::newline;
  TimeLimit limit;       ///< for the whole run
  TimeLimit line_limit;  ///< for each line, when `out` is Output::lines
  bool kill_when_stopped = false;
  int adopted_stdin_fd = -1;  ///< a descriptor for the child's stdin that the run takes over
  std::chrono::microseconds read_pause{0};
  const StartedHandler* on_started = nullptr;
};

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

/// Both ends are close-on-exec, so no other child (started concurrently or later) holds a
/// copy; only the dup2() onto 0, 1 or 2 in our own child survives the exec.
Result<Pipe> make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return fail(system_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

/// The characters that end a line in each mode.
std::string_view line_end_characters(LineEnds line_ends) {
  switch (line_ends) {
    case LineEnds::newline:
      return "\n";
    case LineEnds::newline_or_carriage_return:
      return "\n\r";
    case LineEnds::nul:
      return {"\0", 1};
  }
  return "\n";
}

/// Splits a byte stream into lines at "\n" (a "\r" right before it is dropped), also at every
/// "\r", or only at "\0", as asked. Stops for good once the handler returns false.
class LineSplitter {
 public:
  LineSplitter(const LineHandler& on_line, LineEnds line_ends)
      : on_line_(on_line),
        ends_(line_end_characters(line_ends)),
        drops_carriage_return_(line_ends != LineEnds::nul) {}

  /// False once the handler has asked to stop.
  bool feed(std::string_view chunk) {
    pending_.append(chunk);
    std::size_t start = 0;
    for (std::size_t end;
         !stopped_ && (end = pending_.find_first_of(ends_, start)) != std::string::npos;
         start = end + 1) {
      std::string_view line(pending_.data() + start, end - start);
      if (drops_carriage_return_ && line.ends_with('\r')) line.remove_suffix(1);
      stopped_ = !on_line_(line);
    }
    pending_.erase(0, start);
    return !stopped_;
  }

  /// Delivers a last line that had no "\n".
  void finish() {
    if (!stopped_ && !pending_.empty()) stopped_ = !on_line_(pending_);
    pending_.clear();
  }

  /// True once the handler has refused a line.
  bool stopped() const { return stopped_; }

 private:
  const LineHandler& on_line_;
  std::string_view ends_;
  bool drops_carriage_return_;
  std::string pending_;
  bool stopped_ = false;
};

/// A pipe read end in the parent and what to do with the bytes coming out of it.
struct Source {
  UniqueFd fd;
  std::function<bool(std::string_view)> consume;  ///< false: stop reading, close the pipe
};

/// Milliseconds left for poll(): -1 without a deadline, 0 once it has passed.
int poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

enum class Pumped { to_the_end, out_of_time };

/// Reads every open source until end of file (or until its consumer stops, or the deadline
/// passes), polling them together so that a child blocked writing one pipe cannot stall us
/// reading the other, and pausing `read_pause` after each round of reads. A consumer may move
/// the deadline (a line limit renews it per line).
Result<Pumped> pump(std::array<Source, 2>& sources, const Deadline& deadline,
                    std::chrono::microseconds read_pause) {
  std::array<char, kReadBufferSize> buffer;
  for (;;) {
    std::array<pollfd, 2> polled{};
    std::array<Source*, 2> polled_sources{};
    nfds_t count = 0;
    for (Source& source : sources) {
      if (!source.fd.is_open()) continue;
      polled[count] = pollfd{.fd = source.fd.get(), .events = POLLIN, .revents = 0};
      polled_sources[count++] = &source;
    }
    if (count == 0) return Pumped::to_the_end;
    const int ready = ::poll(polled.data(), count, poll_timeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    if (ready == 0 && deadline && Clock::now() >= *deadline) return Pumped::out_of_time;
    for (nfds_t i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      Source& source = *polled_sources[i];
      const ssize_t got = ::read(source.fd.get(), buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return fail(system_error_text(errno));
      }
      if (got == 0 || !source.consume({buffer.data(), static_cast<std::size_t>(got)})) {
        source.fd.reset();
      }
    }
    const bool still_open =
        std::ranges::any_of(sources, [](const Source& source) { return source.fd.is_open(); });
    if (still_open && read_pause.count() > 0) std::this_thread::sleep_for(read_pause);
  }
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(system_error_text(errno));
  }
  return status;
}

/// The child's wait status once it has ended, checked with growing pauses; nothing when it is
/// still running at `until`.
Result<std::optional<int>> wait_until(pid_t pid, Clock::time_point until) {
  std::chrono::microseconds pause{500};
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) return fail(system_error_text(errno));
    const auto now = Clock::now();
    if (now >= until) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
    pause = std::min(pause * 2, std::chrono::microseconds{20000});
  }
}

/// How a child was reaped: its wait status (nothing when it could not be reaped in time), and
/// whether it was killed for running out of time.
struct Ending {
  std::optional<int> status;
  bool killed = false;
};

/// Waits for the child within the deadline; past it (or at once when asked to kill it: its time
/// ran out while reading, or its output was refused) kills it and waits a short grace.
Result<Ending> wait_within(pid_t pid, const Deadline& deadline, bool kill_now) {
  if (!kill_now && !deadline) {
    const int status = TRY(wait_for(pid));
    return Ending{.status = status};
  }
  if (!kill_now) {
    const std::optional<int> status = TRY(wait_until(pid, *deadline));
    if (status) return Ending{.status = status};
  }
  ::kill(pid, SIGKILL);
  const std::optional<int> status = TRY(wait_until(pid, Clock::now() + kKillGrace));
  return Ending{.status = status, .killed = true};
}

/// Our own descriptor for the child's standard input: the one taken over, a copy of the
/// caller's, the named file opened, or none when the child inherits ours.
Result<UniqueFd> open_stdin(const Redirection& redirection, UniqueFd& adopted) {
  if (adopted.is_open()) return std::move(adopted);
  if (redirection.stdin_fd >= 0) {
    UniqueFd copy(::fcntl(redirection.stdin_fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.is_open()) return fail(system_error_text(errno));
    return copy;
  }
  const std::optional<std::string>& path = redirection.stdin_path;
  if (!path) return UniqueFd();
  UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return fail(system_error_text(errno));
  return fd;
}

/// A pipe for a stream we read on its own, or no pipe when the child inherits ours or the
/// stream shares another's pipe.
Result<Pipe> own_pipe(Output output) {
  if (output == Output::inherited || output == Output::merged) return Pipe{};
  return make_pipe();
}

Result<pid_t> spawn(const std::vector<std::string>& argv, const UniqueFd& stdin_fd, const Pipe& out,
                    const Pipe& err, bool merge_err) {
  const ChildStreams streams{.in = stdin_fd.get(),
                             .out = out.write_end.get(),
                             .err = merge_err ? out.write_end.get() : err.write_end.get()};
  const std::string file = TRY(program_path(argv[0]));
  auto pid = spawn_child(file, argv, streams);
  if (!pid && pid.error().kind() == ErrorKind::not_runnable) {
    // The remembered file may have been removed or replaced since it was found.
    forget_program_path(argv[0]);
    if (auto found_again = program_path(argv[0]); found_again && *found_again != file) {
      pid = spawn_child(*found_again, argv, streams);
    }
  }
  return pid;
}

/// The consumer for a stream the child writes into a pipe of ours.
std::function<bool(std::string_view)> consumer_for(Output output, std::string& captured,
                                                   std::optional<LineSplitter>& lines) {
  if (output == Output::lines) {
    return [&lines](std::string_view chunk) { return lines->feed(chunk); };
  }
  return [&captured](std::string_view chunk) {
    captured.append(chunk);
    return true;
  };
}

/// The one routine behind every public entry point.
Result<ProcessResult> run(const std::vector<std::string>& argv, const Redirection& redirection) {
  UniqueFd adopted_stdin(redirection.adopted_stdin_fd);  // ours whatever happens next
  if (argv.empty()) return fail("no program to run");
  UniqueFd stdin_fd = TRY(open_stdin(redirection, adopted_stdin));
  Pipe out = TRY(own_pipe(redirection.out));
  Pipe err = TRY(own_pipe(redirection.err));

  const pid_t pid = TRY(spawn(argv, stdin_fd, out, err, redirection.err == Output::merged));
  if (redirection.on_started && *redirection.on_started) (*redirection.on_started)(pid);
  // Our copies of the child's ends must go, or the read ends would never see end of file.
  stdin_fd.reset();
  out.write_end.reset();
  err.write_end.reset();

  Deadline deadline;
  if (redirection.limit) deadline = Clock::now() + *redirection.limit;
  if (redirection.line_limit) deadline = Clock::now() + *redirection.line_limit;
  // Each delivered line gives the next one its full limit; a refused line ends a child that
  // is not wanted any more right away, so it walks no further.
  const LineHandler on_line = [&](std::string_view line) {
    const bool more = (*redirection.on_line)(line);
    if (more && redirection.line_limit) deadline = Clock::now() + *redirection.line_limit;
    if (!more && redirection.kill_when_stopped) ::kill(pid, SIGKILL);
    return more;
  };

  ProcessResult result;
  std::optional<LineSplitter> lines;
  if (redirection.out == Output::lines) lines.emplace(on_line, redirection.line_ends);
  std::array<Source, 2> sources{
      Source{std::move(out.read_end), consumer_for(redirection.out, result.out, lines)},
      Source{std::move(err.read_end), consumer_for(redirection.err, result.err, lines)}};
  auto pumped = pump(sources, deadline, redirection.read_pause);
  for (Source& source : sources) source.fd.reset();
  const bool out_of_time = pumped && *pumped == Pumped::out_of_time;
  if (pumped && lines && !out_of_time) lines->finish();
  const bool killed_as_unwanted =
      !out_of_time && redirection.kill_when_stopped && lines && lines->stopped();

  // Waited for even after a read error, so that no zombie is left behind.
  auto waited = wait_within(pid, deadline, out_of_time || killed_as_unwanted);
  TRY(pumped);
  const Ending ending = TRY(waited);
  if (ending.killed) {
    result.timed_out = !killed_as_unwanted;
    result.signal = SIGKILL;
  } else if (WIFSIGNALED(*ending.status)) {
    result.signal = WTERMSIG(*ending.status);
  } else {
    result.exit_code = WEXITSTATUS(*ending.status);
  }
  return result;
}

}  // namespace

Result<ProcessResult> run_captured(const std::vector<std::string>& argv, TimeLimit limit) {
  return run(argv, Redirection{.stdin_path = "/dev/null", .limit = limit});
}

Result<ProcessResult> run_captured_with_stdin(const std::vector<std::string>& argv,
                                              const std::string& stdin_path) {
  return run(argv, Redirection{.stdin_path = stdin_path});
}

Result<ProcessResult> run_captured_with_stdin_fd(const std::vector<std::string>& argv, int stdin_fd,
                                                 const StartedHandler& on_started) {
  return run(argv, Redirection{.stdin_fd = stdin_fd, .on_started = &on_started});
}

Result<ProcessResult> run_inherited(const std::vector<std::string>& argv, TimeLimit limit) {
  return run(argv, Redirection{.stdin_path = std::nullopt,
                               .out = Output::inherited,
                               .err = Output::inherited,
                               .limit = limit});
}

Result<ProcessResult> run_streaming_lines(const std::vector<std::string>& argv,
                                          const LineHandler& on_line, LineEnds line_ends) {
  return run_streaming_lines(argv, on_line, StreamOptions{.line_ends = line_ends});
}

Result<ProcessResult> run_streaming_lines(const std::vector<std::string>& argv,
                                          const LineHandler& on_line,
                                          const StreamOptions& options) {
  return run(argv, Redirection{.stdin_path = std::nullopt,
                               .out = Output::lines,
                               .err = options.merge_stderr ? Output::merged : Output::captured,
                               .on_line = &on_line,
                               .line_ends = options.line_ends,
                               .line_limit = options.line_limit,
                               .kill_when_stopped = options.kill_when_stopped,
                               .adopted_stdin_fd = options.input,
                               .read_pause = options.read_pause});
}

}  // namespace tarnwick::core

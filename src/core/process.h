#pragma once
// Child processes, started from an argument vector looked up through PATH (never a shell);
// each program is searched for once per PATH value (core/program_path), not at every start.
// Every child starts with an empty signal mask and SIGPIPE at its default action, whatever
// this process does with them, holds none of the pipes this module opens for others, and ends
// with this program (core/child_spawn).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarnwick::core {

/// How a child ended. `exit_code` is meaningful when `signal` is 0.
struct ProcessResult {
  int exit_code = 0;
  int signal = 0;          ///< the signal that ended the child, or 0
  std::string out;         ///< captured standard output (empty when not captured)
  std::string err;         ///< captured standard error (empty when not captured)
  bool timed_out = false;  ///< killed because its time limit ran out

  bool succeeded() const { return !timed_out && signal == 0 && exit_code == 0; }
};

/// How long a child may run. One past it is killed (SIGKILL); if it still has not ended a
/// moment later (a process stuck in the kernel on a dead share), it is no longer waited for.
using TimeLimit = std::optional<std::chrono::milliseconds>;

/// Called once per standard output line, without its "\n" (and a "\r" right before it).
/// Returning false stops reading: standard output is closed (a child still writing to it gets
/// SIGPIPE), standard error is still drained, and the child is waited for.
using LineHandler = std::function<bool(std::string_view line)>;

/// Runs the child with stdin from /dev/null, capturing stdout and stderr in full.
/// Fails with the system's error text when the child cannot be started, and with
/// "no program to run" for an empty `argv`.
Result<ProcessResult> run_captured(const std::vector<std::string>& argv,
                                   TimeLimit limit = std::nullopt);

/// Like run_captured, with the child's standard input read from the file at `stdin_path`.
/// A file that cannot be opened fails with the system's error text.
Result<ProcessResult> run_captured_with_stdin(const std::vector<std::string>& argv,
                                              const std::string& stdin_path);

/// Told the child's process id as soon as it runs, before it is waited for.
using StartedHandler = std::function<void(pid_t pid)>;

/// Like run_captured, with the child's standard input read from `stdin_fd`, a file the caller
/// has opened and keeps owning (the child reads from the file's current offset). `on_started`,
/// when given, learns the child's id (for a signal handler that must end it).
Result<ProcessResult> run_captured_with_stdin_fd(const std::vector<std::string>& argv, int stdin_fd,
                                                 const StartedHandler& on_started = {});

/// Runs the child with all three standard streams inherited; nothing is captured.
Result<ProcessResult> run_inherited(const std::vector<std::string>& argv,
                                    TimeLimit limit = std::nullopt);

/// Which characters end a streamed line.
enum class LineEnds {
  newline,                     ///< "\n" only; a "\r" right before it is dropped
  newline_or_carriage_return,  ///< "\n" or "\r", for tools that redraw a status line
  nul,                         ///< "\0" only, for records that may hold any other byte
};

/// How run_streaming_lines treats a child beyond splitting its output.
struct StreamOptions {
  LineEnds line_ends = LineEnds::newline;
  /// Standard error joins standard output in one stream, in the order the child wrote them, so
  /// a message can be told apart by where it stands; `err` stays empty.
  bool merge_stderr = false;
  /// Each line must end within this time of the previous one (the first, of the start). A
  /// child that stays silent longer is killed, as with TimeLimit, and reported as timed out.
  TimeLimit line_limit;
  /// A child whose output the handler refused is killed at once (reported with SIGKILL, not as
  /// timed out) instead of being left to end at its next write.
  bool kill_when_stopped = false;
  /// A descriptor for the child's standard input (see core/child_input), taken over: the run
  /// closes it once the child holds its copy, or when the child cannot start. -1 leaves the
  /// child ours.
  int input = -1;
  /// A pause after each read, so that the short records a child writes in quick succession
  /// (each flushed on its own) gather and are read many at once rather than one wake-up each.
  std::chrono::microseconds read_pause{0};
};

/// Runs the child with stdin inherited (or from `options.input`), hands each stdout line to
/// `on_line` as it arrives (read through an 8 KiB buffer) and drains stderr alongside into
/// `err`, so neither pipe can fill up and stall the child. A final line without a line end is
/// delivered too.
Result<ProcessResult> run_streaming_lines(const std::vector<std::string>& argv,
                                          const LineHandler& on_line,
                                          LineEnds line_ends = LineEnds::newline);

/// run_streaming_lines with the further controls of `options`.
Result<ProcessResult> run_streaming_lines(const std::vector<std::string>& argv,
                                          const LineHandler& on_line, const StreamOptions& options);

}  // namespace tarnwick::core

#pragma once
// Running the program and killing it with SIGKILL at a chosen point, as a crash, a power loss
// or a cancel in the user interface would.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace tarnwick::testing {

/// Where the kill falls: after the program printed this many lines, or after this long,
/// whichever comes first. Neither: the run is not killed.
struct KillPoint {
  std::optional<int> after_lines;
  std::optional<std::chrono::microseconds> after;
  /// The whole process group (the program and the tools it runs, as a power loss ends them),
  /// or the program alone (its children must then end with it).
  bool whole_group = true;
  /// When set, done at the point instead of the kill; the run then goes on to its end.
  std::function<void()> instead;
};

struct KilledRun {
  bool killed = false;             ///< false when the program ended before the kill point
  int exit_code = 0;               ///< when not killed
  std::vector<std::string> lines;  ///< what it printed before it ended
  std::chrono::microseconds took{0};
};

/// Runs the program inside the sandbox in a process group of its own (its launcher first).
KilledRun run_and_kill(const Sandbox& sandbox, const Argv& args, const KillPoint& point);

/// Waits up to two seconds for every process whose command line mentions `marker` to end;
/// returns the command lines of those still running.
std::vector<std::string> processes_still_running(const std::string& marker);

}  // namespace tarnwick::testing

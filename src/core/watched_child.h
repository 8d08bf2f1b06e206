#pragma once
// Work on a share's files in a child process that the program watches instead of waits for: a
// share that dies in the middle leaves the child asleep in the kernel for good, and the program
// gives up on it and goes on. The child is judged by whether it gets anywhere (its run time and
// the times it wakes from a wait, and those of the tools it runs), so work that is merely slow
// on a slow share is never cut.

#include <chrono>
#include <functional>
#include <string>

#include "core/error.h"

namespace tarnwick::core {

/// Runs `work` in a child process and returns the text it returns, or its error. Fails with
/// `silent_error` (of ErrorKind::silent) when the child gets nowhere for `idle_limit` (it is killed
/// and left behind, never waited for) or cannot be started. The child writes nothing to the
/// program's output and holds none of its files but its own result pipe.
Result<std::string> run_watched(const std::function<Result<std::string>()>& work,
                                std::chrono::milliseconds idle_limit,
                                const std::string& silent_error);

/// The same for work that returns no value.
Result<void> run_watched(const std::function<Result<void>()>& work,
                         std::chrono::milliseconds idle_limit, const std::string& silent_error);

}  // namespace tarnwick::core

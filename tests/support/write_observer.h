#pragma once
// Watches a piece of work write files, one write at a time, from outside the process doing it:
// the only way to see what a file looked like between its creation and its first byte.

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

/// One write into a regular file, as it stood the moment before the kernel performed it.
struct ObservedWrite {
  std::string path;  ///< the file being written, as /proc names it
  mode_t mode = 0;   ///< its permission bits at that moment
};

/// Why writes cannot be observed here (the kernel offers no seccomp user notification), or
/// nothing when they can.
std::optional<std::string> write_observation_unavailable();

/// Runs `work` in a child process whose every write(), pwrite() and writev() is held until this
/// process has looked at the file it goes to, and returns what it saw in order. Fails when the
/// child cannot be watched, hangs, or `work` returns false.
std::expected<std::vector<ObservedWrite>, std::string> observe_writes(
    const std::function<bool()>& work);

}  // namespace tarnwick::testing

#pragma once
// The probe children that earlier commands left asleep on a dead share. Such a child cannot be
// killed or reaped until the share comes back; a probe of the same folder in every command
// would pile them up until the user cannot start a process at all. Each is kept as a file
// naming its process, so that later commands count the folder as not answering without
// starting another child while the old one still sleeps.

#include <sys/types.h>

#include <string>

namespace tarnwick::core {

class StuckProbes {
 public:
  /// Keeps its files in `dir` (made when needed); an empty `dir` keeps nothing.
  explicit StuckProbes(std::string dir) : dir_(std::move(dir)) {}

  /// Whether the child an earlier command left on `folder` still lives. A file whose process
  /// is gone (or is another process with its number now) is removed.
  bool still_stuck(const std::string& folder) const;

  /// Records `child`, left asleep on `folder`.
  void remember(const std::string& folder, pid_t child) const;

 private:
  std::string file_of(const std::string& folder) const;
  std::string dir_;
};

/// The start time of process `pid` in clock ticks since boot, which tells it apart from a later
/// process with the same number; empty when it has ended.
std::string process_start_time(pid_t pid);

}  // namespace tarnwick::core

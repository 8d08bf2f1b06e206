#pragma once
// The one place that starts a child process. A child never outlives this program: it is
// killed when the program ends for any reason (a cancel, SIGPIPE from a closed reader, a
// crash), so a cancelled move stops copying instead of finishing behind the user's back.

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace tarnwick::core {

/// Descriptors that become the child's standard streams; -1 leaves ours in place.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

/// Starts the program at `file` with `argv` (whose first entry stays the name the caller gave)
/// and this process's environment. The child starts with an empty signal mask, SIGPIPE at its
/// default action, and is sent SIGKILL when the thread that started it ends
/// (threads here wait for their children). Fails with the system's error text of the failed
/// clone or exec; not_runnable when exec found no such program or one it may not run.
Result<pid_t> spawn_child(const std::string& file, const std::vector<std::string>& argv,
                          const ChildStreams& streams);

}  // namespace tarnwick::core

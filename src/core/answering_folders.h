#pragma once
// Whether folders answer at all: a network share whose server went away leaves every call on
// it asleep in the kernel, for good, and no signal wakes such a call. Each folder is asked in
// a child process of its own, which is abandoned when it does not answer in time, so that the
// program itself never waits on a dead share and can always exit.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/stuck_probes.h"

namespace tarnwick::core {

/// For each folder, in order: whether a child could stat and statvfs it within `limit`, all
/// folders asked at once, however many. A folder that is merely missing answers; one whose
/// child cannot be started does not. A child that does not answer is killed and left behind,
/// never waited for: it holds none of the program's files or pipes. It is remembered in
/// `stuck`, and a folder whose child from an earlier command still sleeps is not asked again.
std::vector<bool> folders_answering(const std::vector<std::string>& folders,
                                    std::chrono::milliseconds limit,
                                    const StuckProbes& stuck = StuckProbes(""));

/// How folders asked one after another fared: how many answered before the first that did
/// not, and the child left asleep on that one (-1 when all answered or none could be asked).
struct InTurn {
  std::size_t answered = 0;
  pid_t stuck_child = -1;
};

/// Asks the folders in order, one child for all, each within `limit` of the answer before it: a
/// cheap look at many folders of one share, whose first silent folder stops the asking. A child
/// that cannot be started asks nothing.
InTurn folders_answering_in_turn(const std::vector<std::string>& folders,
                                 std::chrono::milliseconds limit);

}  // namespace tarnwick::core

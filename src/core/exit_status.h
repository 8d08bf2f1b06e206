#pragma once
// The program's exit statuses, the numbers the user interface reads after each command.

namespace tarnwick::core {

enum class ExitStatus {
  success = 0,
  failure = 1,            ///< the command failed; its output says why
  refused = 2,            ///< nothing was done: the work is not allowed as things are
  steam_unreachable = 3,  ///< Steam runs, but its debugging interface cannot be used
};

/// The number main returns.
constexpr int exit_code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace tarnwick::core

#pragma once
// The program's only entry: picks one command from the arguments and runs it.

#include <span>
#include <string>

namespace tarnwick::cli {

/// Runs the command named by `args[0]` with the words after it; returns the exit status.
int dispatch(std::span<const std::string> args);

}  // namespace tarnwick::cli

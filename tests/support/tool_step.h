#pragma once
// Running a real tool as one step of a test's set-up.

#include <expected>
#include <string>
#include <vector>

namespace tarnwick::testing {

/// Runs the tool with captured output; when it cannot start or fails, says which command
/// failed and why (its exit status, signal and standard error).
std::expected<void, std::string> run_tool_step(const std::vector<std::string>& argv);

}  // namespace tarnwick::testing

/*
 * Runs argv with captured output and turns a start failure or an unsuccessful finish into one
 * message giving the command, exit code, signal and standard error.
 */
#include "support/tool_step.h"

#include "core/process.h"

namespace tarnwick::testing {

std::expected<void, std::string> run_tool_step(const std::vector<std::string>& argv) {
  const auto finished = core::run_captured(argv);
  if (!finished)
    return std::unexpected("cannot start " + argv.front() + ": " + finished.error().message());
  if (!finished->succeeded()) {
    std::string command;
    // Joins the arguments with single spaces: {"tar", "-x"} gives "tar -x".
    for (const auto& arg : argv) command += (command.empty() ? "" : " ") + arg;
    return std::unexpected(command + " failed (exit " + std::to_string(finished->exit_code) +
                           ", signal " + std::to_string(finished->signal) + "): " + finished->err);
  }
  return {};
}

}  // namespace tarnwick::testing

/*
 * Builds the pkexec command line for the elevated run and turns the finished child into this run's
 * result. A staged copy is started through /usr/bin/env, with the display variables that are set
 * to valid UTF-8 passed as arguments. The child's success is its JSON output. Its failure is a
 * single cleaned-up message.
 */
#include "mounts/pkexec_command.h"

#include <array>

#include "core/environment.h"
#include "core/json_parse.h"
#include "core/text.h"

namespace tarnwick::mounts {
namespace {

// The argv lists these variables in this order, whatever order they were set in.
constexpr std::array<const char*, 4> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY",
                                                          "XAUTHORITY", "XDG_RUNTIME_DIR"};

std::string failure_message(const core::ProcessResult& finished) {
  // Standard error is used whenever it is non-empty, even if only whitespace. In that case the
  // trimmed message is empty and becomes "pkexec failed".
  const std::string& said = finished.err.empty() ? finished.out : finished.err;
  std::string message = core::trim(core::to_valid_utf8(said));
  // Drops the child's own error-line prefix, so its message reads the same as this program's other
  // messages.
  if (message.starts_with(core::kErrorLinePrefix)) message.erase(0, core::kErrorLinePrefix.size());
  return message.empty() ? "pkexec failed" : message;
}

}  // namespace

std::vector<std::string> pkexec_argv(const ElevatedProgram& program) {
  std::vector<std::string> argv = {"pkexec"};
  if (program.staged) {
    argv.push_back("/usr/bin/env");
    for (const char* name : kDisplayVariables) {
      auto value = core::raw_env(name);
      // An empty value is valid UTF-8 and is still passed, as "NAME=".
      if (value && core::is_valid_utf8(*value)) argv.push_back(std::string(name) + "=" + *value);
    }
  }
  // For an installed program, the path follows "pkexec" directly.
  argv.insert(argv.end(), {program.path, "volumes", "install-mount"});
  return argv;
}

core::Result<core::Json> child_outcome(const core::ProcessResult& finished) {
  if (!finished.succeeded()) return core::fail(failure_message(finished));
  // Invalid UTF-8 in the output is replaced before parsing, so parse errors describe valid text.
  auto value = core::parse_json(core::to_valid_utf8(finished.out));
  if (!value)
    return std::unexpected(value.error().prefixed("pkexec child returned invalid JSON: "));
  return value;
}

}  // namespace tarnwick::mounts

/*
 * Runs the commands that bring an installed mount up and turns any failure into a one-line
 * message. run_activation_step runs a command with its output captured; failure_reason takes the
 * first non-blank line of standard error, then of standard output, then the signal or exit status.
 * activate_mount always reloads systemd first and stops at the first failing step.
 */
#include "mounts/mount_activation.h"

#include "core/mount_identity.h"
#include "core/process.h"
#include "core/text.h"

namespace tarnwick::mounts {
namespace {

// Words are joined with single spaces and no quoting, so the message does not show where an
// argument containing spaces begins or ends.
std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) {
    if (!line.empty()) line.push_back(' ');
    line.append(word);
  }
  return line;
}

/// The first line that holds more than white space, trimmed; empty when there is none.
std::string first_line(std::string_view output) {
  // Invalid bytes are replaced first, so a lone 0xFF byte shows as U+FFFD in the message.
  const std::string text = core::to_valid_utf8(output);
  for (std::string_view rest = text; !rest.empty();) {
    std::string line = core::trim(core::take_line(rest));
    if (!line.empty()) return line;
  }
  return "";
}

std::string failure_reason(const core::ProcessResult& finished) {
  // Standard error is preferred; standard output is used only when error has no non-blank line.
  for (const std::string* output : {&finished.err, &finished.out}) {
    if (std::string line = first_line(*output); !line.empty()) return line;
  }
  // A nonzero signal is reported instead of the exit status, as "killed by signal 9" for kill -9.
  if (finished.signal != 0) return "killed by signal " + std::to_string(finished.signal);
  return "exit status " + std::to_string(finished.exit_code);
}

}  // namespace

core::Result<void> run_activation_step(const std::vector<std::string>& argv) {
  auto finished = core::run_captured(argv);
  // Reached both when the command could not be started, with the system's error text, and when it
  // ran and did not succeed.
  if (finished && finished->succeeded()) return {};
  return core::fail(command_line(argv) + " failed: " +
                    (finished ? failure_reason(*finished) : finished.error().message()));
}

core::Result<void> activate_mount(Activation activation, std::string_view unit,
                                  std::string_view where) {
  TRY(run_activation_step({"systemctl", "daemon-reload"}));
  if (activation == Activation::automount_unit) {
    return run_activation_step({"systemctl", "enable", "--now", std::string(unit) + ".automount"});
  }
  // mount refuses a file system that is up already, as it is when a request is repeated.
  if (core::is_mount_point(std::string(where))) return {};
  return run_activation_step({"mount", std::string(where)});
}

}  // namespace tarnwick::mounts

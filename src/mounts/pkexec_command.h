#pragma once
// The elevated run of this program through policy-kit's pkexec: its command line and how its
// end becomes this run's result.

#include <string>
#include <vector>

#include "core/error.h"
#include "core/json_output.h"
#include "core/process.h"

namespace tarnwick::mounts {

/// The program pkexec starts as root.
struct ElevatedProgram {
  std::string path;
  /// A copy in the user's configuration folder, made because the running program lies where
  /// the user could change it.
  bool staged = false;
};

/// An installed program: "pkexec", its path, "volumes", "install-mount". pkexec takes the
/// polkit action whose exec.path names the program it runs, so the program must come first for
/// the dialog to say what is asked.
/// A staged copy: "pkexec", "/usr/bin/env", then NAME=value for each of DISPLAY,
/// WAYLAND_DISPLAY, XAUTHORITY and XDG_RUNTIME_DIR that is set to valid UTF-8 (pkexec clears
/// the environment, and the authentication prompt needs the display), then the copy,
/// "volumes", "install-mount".
std::vector<std::string> pkexec_argv(const ElevatedProgram& program);

/// The child's JSON output when it ended with status 0, else its message: standard error (or
/// standard output when that is empty) without the error line prefix, or "pkexec failed" when
/// both are empty. Output that is not JSON fails with
/// "pkexec child returned invalid JSON: <the parser's description>".
core::Result<core::Json> child_outcome(const core::ProcessResult& finished);

}  // namespace tarnwick::mounts

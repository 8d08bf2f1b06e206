#pragma once
// Installing a mount from the desktop user's process: the request goes to a copy of this
// program that pkexec runs as root.

#include <string>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::mounts {

/// Makes `config_dir` private (0700), writes the request with `configDir`, `uid` and `gid` to
/// pending-mount.json and runs this program through pkexec with the hand-over file as standard
/// input; returns the child's result or its message. pkexec runs the running program itself
/// when the user cannot change it, else a copy staged in `config_dir` (0755).
/// The hand-over file, which may hold a password, is removed once pkexec has ended or could not
/// be started, whatever the outcome; any signal that would end the program and can be caught
/// (a crash's included) meanwhile removes it, passes the signal on to pkexec and ends the
/// program with 128 + the signal. The caller holds the configuration folder's writer lock
/// throughout, which tells later commands that the file is still waited on. Errors besides the
/// child's:
/// "mkdir <dir>: <error>", "chmod <dir>: <error>", "write <file>: <error>",
/// "current_exe: <error>", "stage binary: <error>", "reopen <file>: <error>",
/// "pkexec is not available; install polkit or create the mount yourself", "pkexec failed",
/// "pkexec child returned invalid JSON: <description>".
core::Result<core::Json> elevate_install_mount(const core::Json& request,
                                               const std::string& config_dir);

}  // namespace tarnwick::mounts

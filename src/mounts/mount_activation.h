#pragma once
// Bringing a newly installed mount up: systemd is told about the new files, then the mount is
// started. A step that fails is reported, since the mount is then not usable as installed.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarnwick::mounts {

/// How the new mount is brought up: its automount unit, or the fstab line through `mount`.
enum class Activation { automount_unit, fstab_line };

/// Runs one step. Error, when it cannot be started or does not succeed:
/// "<the command line> failed: <reason>", the reason being the system's error text, else the
/// first non-blank line of its standard error, else of its standard output, else how it ended
/// ("exit status <n>", "killed by signal <n>").
core::Result<void> run_activation_step(const std::vector<std::string>& argv);

/// `systemctl daemon-reload`, then `systemctl enable --now <unit>.automount` or, unless
/// something is mounted there already, `mount <where>`; the first step that fails ends it with
/// that step's error.
core::Result<void> activate_mount(Activation activation, std::string_view unit,
                                  std::string_view where);

}  // namespace tarnwick::mounts

#pragma once
// Where a program named in an argument vector lives, looked up through PATH the way exec does,
// and remembered like a shell's command hash: a command that starts `du` a thousand times
// searches PATH once.

#include <string>

#include "core/error.h"

namespace tarnwick::core {

/// The file to run for `program`: a name holding a "/" as it is; otherwise the first
/// executable regular file of that name in PATH's folders (an empty entry is the current
/// folder; an unset PATH searches "/bin:/usr/bin"). Fails as not_runnable with the system's text of
/// ENOENT, or of EACCES when only files that may not be executed were found.
///
/// A found path is remembered for the name as long as PATH keeps the value it had when it was
/// searched; a changed PATH (a test putting stand-ins first) is searched afresh.
Result<std::string> program_path(const std::string& program);

/// Drops what is remembered for `program`, for when its remembered file could not be run
/// (removed or replaced since).
void forget_program_path(const std::string& program);

}  // namespace tarnwick::core

#pragma once
// Command handlers, one file each. Each takes the words after its command word and returns
// the exit status, or an error that the dispatcher writes as an error line (exit status 1); only
// handlers and the dispatcher write to standard output and standard error.

#include <span>
#include <string>

#include "core/error.h"
#include "core/exit_status.h"

namespace tarnwick::cli {

using Words = std::span<const std::string>;

core::Result<core::ExitStatus> run_volumes_command(Words words);
core::Result<core::ExitStatus> run_list_command(Words words);
core::Result<core::ExitStatus> run_storage_usage_command(Words words);
core::Result<core::ExitStatus> run_sizes_refresh_command(Words words);
core::Result<core::ExitStatus> run_migrate_command(Words words);
core::Result<core::ExitStatus> run_remove_command(Words words);
core::Result<core::ExitStatus> run_fix_permissions_command(Words words);

}  // namespace tarnwick::cli

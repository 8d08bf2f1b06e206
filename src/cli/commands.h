#pragma once
// Command handlers. Each takes the words after its command word and returns the exit status;
// only handlers and the dispatcher write to standard output and standard error.

#include <span>
#include <string>
#include <string_view>

namespace tarnwick::cli {

using Words = std::span<const std::string>;

int run_volumes_command(Words words);
int run_list_command(Words words);
int run_storage_usage_command(Words words);
int run_sizes_refresh_command(Words words);
int run_migrate_command(Words words);
int run_remove_command(Words words);
int run_fix_permissions_command(Words words);

}  // namespace tarnwick::cli

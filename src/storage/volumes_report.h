#pragma once
// The results of `volumes list` and `volumes save`: the configured volumes with live state.

#include <expected>
#include <string>
#include <string_view>

#include "core/json_output.h"

namespace tarnwick::storage {

/// `volumes`, `path`, `migrationAvailable` and `migrationUnavailableReason`.
core::Json list_volumes_report(const std::string& config_dir);

/// Saves the volumes given as JSON text (`{"volumes": [...]}` or a bare array) and reports
/// them as saved, with `ok` true.
std::expected<core::Json, std::string> save_volumes_report(const std::string& config_dir,
                                                           std::string_view input);

}  // namespace tarnwick::storage

#pragma once
// The results of the volumes commands: the configured volumes with live state, and what else
// the machine offers.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::storage {

/// `volumes`, `path`, `migrationAvailable` and `migrationUnavailableReason`.
core::Json list_volumes_report(const std::string& config_dir);

struct SaveReport {
  core::Json report;
  std::optional<std::string> broken_copy;  ///< where an unreadable old volumes.json was kept
};

/// Saves the volumes given as JSON text (`{"volumes": [...]}` or a bare array) and reports
/// them as saved, with `ok` true.
core::Result<SaveReport> save_volumes_report(const std::string& config_dir, std::string_view input);

/// `candidates` (places not configured yet) and `configured` (the volumes with live state).
core::Json discover_volumes_report(const std::string& config_dir);

/// The discover report plus the mounted `networkShares`, the removable and data `disks`, and
/// the migration availability of the configured volumes.
core::Json probe_volumes_report(const std::string& config_dir);

}  // namespace tarnwick::storage

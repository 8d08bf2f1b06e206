#pragma once
// The running system's mounted file systems, as findmnt reports them.

#include <string_view>
#include <vector>

#include "core/json_output.h"

namespace tarnwick::storage {

/// Every mounted file system as findmnt's JSON object (`target`, `fstype`, `source`), parents
/// before children. No figures: findmnt would statfs every mount for them, and sleep for good
/// on a share that stopped answering. Empty when findmnt is missing, fails or prints
/// something unexpected. Fetch it once per command: it cannot change meanwhile.
std::vector<core::Json> list_filesystems();

/// The flattening of findmnt's JSON output text; empty on anything unexpected.
std::vector<core::Json> parse_filesystems(std::string_view findmnt_output);

/// proc, sysfs, tmpfs, autofs and the like: never a volume's file system.
bool is_pseudo_filesystem(std::string_view fstype);

}  // namespace tarnwick::storage

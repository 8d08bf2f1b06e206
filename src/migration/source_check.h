#pragma once
// Whether a folder may be moved away: the folder safety rule, in the words of a move.

#include <optional>
#include <string>
#include <string_view>

#include "storage/folder_safety.h"

namespace tarnwick::migration {

/// Why the folder must not be moved away (the text after "it "), or nothing when it may be.
std::optional<std::string> check_migration_source(std::string_view folder, const storage::FolderSafety& safety);

}  // namespace tarnwick::migration

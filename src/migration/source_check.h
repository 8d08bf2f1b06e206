#pragma once
// Whether a folder may be moved away: the folder safety rule, in the words of a move.

#include <optional>
#include <string>
#include <string_view>

#include "storage/folder_safety.h"

namespace tarnwick::migration {

/// Why the folder must not be moved away, or nothing when it may be.
std::optional<storage::FolderRisk> migration_source_risk(std::string_view folder,
                                                         const storage::FolderSafety& safety);

/// The reason of a refused move, the text after "Refusing to migrate <folder>: it ".
std::string migration_refusal_reason(storage::FolderRisk risk);

}  // namespace tarnwick::migration

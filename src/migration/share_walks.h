#pragma once
// The walks of a move over folders that may lie on a share that stops answering in the middle
// (the size and needs walk, the verification, the fingerprint, the old copy's deletion, giving
// the copy to the user and flushing it): run in
// a watched child (core/watched_child) when a volume of the move may stop answering, so a share
// that dies fails the step with "<id> stopped responding" instead of holding the program; run
// in the program itself otherwise, at no cost.

#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "migration/copy_verification.h"
#include "migration/folder_needs.h"

namespace tarnwick::migration {

/// `share`: the id of the volume of the move that may stop answering, or nothing.
core::Result<FolderNeeds> needs_on(const std::optional<std::string>& share,
                                   const std::string& folder, std::uint64_t allocation_unit);
core::Result<Verification> verification_on(const std::optional<std::string>& share,
                                           const std::string& source, const std::string& copy);
core::Result<std::string> fingerprint_on(const std::optional<std::string>& share,
                                         const std::string& folder);
/// Any other work on the move's folders (a deletion, giving the copy to the user and flushing it).
core::Result<void> work_on(const std::optional<std::string>& share,
                           const std::function<core::Result<void>()>& work);

}  // namespace tarnwick::migration

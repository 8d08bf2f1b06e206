#pragma once
// After a folder's copy: verify it, give it to the user, point Lutris at it, drop the old one.

#include <cstdint>
#include <optional>
#include <string>

#include "core/progress.h"

namespace tarnwick::migration {

/// The folder and its copy, as `migrate_dirs` moves them.
struct FolderMove {
  std::string folder;       ///< the old place, as given
  std::string destination;  ///< the copy
  std::string name;         ///< the folder's name, for messages
};

/// Whether the copy holds at least 98% of the source's KiB; nothing when either size is
/// unknown or the source is empty.
struct Verification {
  std::uint64_t copy_kib = 0;
  std::uint64_t source_kib = 0;
  std::uint64_t percent = 0;
  bool passed() const { return percent >= 98; }
};
std::optional<Verification> verify_copy(const std::string& source, const std::string& copy);

/// The steps after a successful copy, each reported through `progress`. Returns false when the
/// folder failed: the copy fell short, or a Lutris file that points at it could not be changed.
/// In both cases the old folder stays, so nothing the games rely on is lost.
bool finish_folder(const FolderMove& move, const std::string& games_dir,
                   const core::ProgressSink& progress);

}  // namespace tarnwick::migration

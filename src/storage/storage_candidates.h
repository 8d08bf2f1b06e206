#pragma once
// Places that could hold games but are not configured yet: the internal game folder, mounted
// cards, disks and shares, and Steam's library folders.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dead_mounts.h"
#include "core/json_output.h"
#include "storage/answering_volumes.h"

namespace tarnwick::storage {

struct StorageCandidate {
  std::string id;  ///< unique among configured ids and earlier candidates
  std::string label;
  std::string kind;  ///< "internal", a mount kind, or "steam_library"
  std::string root_path;
  std::optional<std::string> mount_path;
  bool describes_filesystem = true;  ///< false for the internal folder: no fstype or source
  std::optional<std::string> fstype;
  std::optional<std::string> source;
};

core::Json to_json(const StorageCandidate& candidate);

/// The comparison key of a path: canonical where it exists, the missing rest appended, so a
/// trailing slash, a link or a folder not created yet still compares equal.
std::string path_key(const core::DeadMounts& dead, std::string_view path);

/// The library folders named in Steam's libraryfolders.vdf text.
std::vector<std::string> steam_library_paths(std::string_view libraryfolders_vdf);

/// The candidates not configured in `config_dir`, from the mounted file systems `filesystems`
/// (see list_filesystems) and Steam's library file. The configured volumes and the mounts that
/// may stop answering are asked first (`health`).
std::vector<StorageCandidate> list_candidates(VolumeHealth& health, const std::string& config_dir,
                                              const std::vector<core::Json>& filesystems);

}  // namespace tarnwick::storage

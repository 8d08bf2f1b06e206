#pragma once
// What a folder asks of the file system it moves to, read from its entries' metadata alone:
// the kinds of entry that FAT, exFAT or NTFS may not hold, and the room its files take on a
// file system that allocates whole clusters.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::migration {

/// Characters that FAT, exFAT and NTFS refuse in a name (each file system its own share).
inline constexpr std::string_view kForeignNameCharacters = ":*?\"<>|\\";

/// The largest file FAT can hold: 4 GiB less one byte.
inline constexpr std::uint64_t kLargestFatFile = (std::uint64_t{1} << 32) - 1;

struct FolderNeeds {
  /// The first entry of each kind, as a path relative to the folder, in walk order.
  std::optional<std::string> first_link;
  std::optional<std::string> first_large_file;  ///< larger than kLargestFatFile
  std::map<char, std::string> first_name_with;  ///< per character of kForeignNameCharacters
  /// Each regular file's size and each folder rounded up to whole allocation units.
  std::uint64_t allocation = 0;
};

/// Walks `folder` (links not followed) counting in units of `allocation_unit` bytes (at least
/// one). Fails with the entry that could not be read, or when `folder` is no folder.
core::Result<FolderNeeds> folder_needs(const std::string& folder, std::uint64_t allocation_unit);

}  // namespace tarnwick::migration

#pragma once
// What the file system of a move's target can hold, found by trying it in the target's work
// folder before anything is copied. Trying beats a table of file system names: ntfs-3g holds
// links and ':' where exFAT holds neither, and a card's driver decides what sticks.

#include <sys/types.h>

#include <optional>
#include <string>

#include "migration/folder_needs.h"
#include "migration/work_folders.h"

namespace tarnwick::migration {

/// How a copy must be made to suit the target.
struct TargetTraits {
  bool keeps_permissions = true;  ///< a changed mode sticks (not so on FAT, exFAT, plain ntfs-3g)
  /// The modes the target shows for new files and folders when it keeps none: a copy that asks
  /// for exactly these never changes a mode, which FAT refuses outright.
  mode_t file_mode = 0;
  mode_t folder_mode = 0;
  bool two_second_times = false;  ///< FAT keeps modification times to 2 seconds
  /// A file can be truncated to its own size, as rsync does when it writes a file in place;
  /// fusefat refuses that.
  bool writes_in_place = true;
  bool operator==(const TargetTraits&) const = default;
};

/// What the folder holds that the target cannot: "symbolic links", "names with ':'", "files
/// larger than 4 GiB", and the first such entry, relative to the folder.
struct TargetShortcoming {
  std::string what;
  std::string first_path;
  bool operator==(const TargetShortcoming&) const = default;
};

struct TargetProbe {
  TargetTraits traits;
  std::optional<TargetShortcoming> shortcoming;
};

/// Tries in the "probe" folder of the target's open work folder what `needs` asks for, writing
/// a few bytes at most, and removes what it made. Whether a file over 4 GiB fits is known from
/// the file system's type (FAT's limit), not tried. A target it cannot write to gets the
/// default traits: the copy then fails with rsync's own words.
TargetProbe probe_target(const OpenFolder& work, const FolderNeeds& needs);

}  // namespace tarnwick::migration

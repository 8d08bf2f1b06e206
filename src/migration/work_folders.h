#pragma once
// The program's own folder on each storage root, for what a move leaves half done when it is
// killed: the files that try what the target can hold, rsync's temporary files where files
// cannot be written in place (so a killed copy leaves no stray file inside a game folder),
// and old copies being deleted (so a
// killed deletion is finished by the next move, not left behind as half a game nobody points
// at). Only a command holding the writer lock uses these folders, so what is in them belongs
// to no running command.

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::migration {

inline constexpr std::string_view kWorkFolderName = ".tarnwick-storage";

/// "<root>/.tarnwick-storage/probe": where a move tries what the file system of `root` holds.
std::string probe_folder(const std::string& root);

/// "<root>/.tarnwick-storage/partial": rsync's temporary files for copies onto `root`, on the
/// same file system as the copies, so that finishing a file stays a rename.
std::string partial_folder(const std::string& root);

/// Makes the partial folder of `root`. One that cannot be made is not reported here: rsync
/// then cannot write its files, and its failure becomes the folder's error.
void make_partial_folder(const std::string& root);

/// Makes the work folder of `root`. One that cannot be made is not reported here: what
/// needed it fails with its own words.
void make_work_folder(const std::string& root);

/// Deletes what killed commands left in the work folder of `root`.
void clear_work_folder(const std::string& root);

/// Removes the old copy `folder`, which lies below `root`: it is first moved into the work
/// folder with one rename, so that a deletion cut short leaves nothing in the game library,
/// then deleted there. A folder that cannot be moved (another file system, a mount point) is
/// deleted where it is. Fails as core::remove_tree does when it is not gone.
core::Result<void> remove_old_copy(const std::string& folder, const std::string& root);

}  // namespace tarnwick::migration

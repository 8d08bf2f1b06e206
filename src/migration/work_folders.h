#pragma once
// The program's own folder on each storage root, for what a move leaves half done when it is
// killed: the files that try what the target can hold, rsync's temporary files where files
// cannot be written in place (so a killed copy leaves no stray file inside a game folder),
// and old copies being deleted (so a killed deletion is finished by the next move, not left
// behind as half a game nobody points at). Only a command holding the writer lock uses these
// folders, so what is in them belongs to no running command. Others may write to a library's
// root: the folder is reached through a descriptor opened without following a link, never by
// its name again, so a link put in its place cannot lead a command run as root elsewhere.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/unique_fd.h"

namespace tarnwick::migration {

inline constexpr std::string_view kWorkFolderName = ".tarnwick-storage";

/// One folder of the work folder, open: its descriptor and a path that reaches exactly it.
class OpenFolder {
 public:
  explicit OpenFolder(core::UniqueFd fd);
  int fd() const { return fd_.get(); }
  /// "/proc/<pid>/fd/<n>": names this very folder for this process, its forks and the tools it
  /// runs, whatever is renamed or put in place of the names above it meanwhile.
  const std::string& path() const { return path_; }

 private:
  core::UniqueFd fd_;
  std::string path_;
};

/// Opens "<root>/.tarnwick-storage", made with mode 0700 when missing; nothing when it cannot be
/// made (a target nobody may write to, whose copy then fails in rsync's own words). Fails with
/// "<path> is not a folder of this user's" when it is a link or anything but a folder owned by
/// this user, root or the root folder's owner (a FAT card shows one owner for all), and then
/// nothing of it is touched.
core::Result<std::optional<OpenFolder>> open_work_folder(const std::string& root);

/// The subfolder `name` ("probe", "partial", "removing") of the open work folder, made with
/// mode 0700 when missing, opened without following a link.
core::Result<OpenFolder> open_subfolder(const OpenFolder& work, std::string_view name);

/// Deletes what killed commands left in the work folder of `root`; one that is not a folder of
/// this user's is left alone.
void clear_work_folder(const std::string& root);

/// Removes the old copy `folder`, which lies below `root`: it is first moved into the work
/// folder with one rename, so that a deletion cut short leaves nothing in the game library,
/// then deleted there. A folder that cannot be moved (another file system, a mount point, a
/// work folder that is not this user's) is deleted where it is. Fails as core::remove_tree
/// does when it is not gone.
core::Result<void> remove_old_copy(const std::string& folder, const std::string& root);

}  // namespace tarnwick::migration

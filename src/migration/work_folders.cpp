#include "migration/work_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/paths.h"
#include "core/remove_tree.h"

namespace tarnwick::migration {
namespace {

constexpr mode_t kWorkMode = 0700;

std::string work_folder(const std::string& root) { return core::join_path(root, kWorkFolderName); }

/// Whoever may own the work folder: this user, root, or the owner of the root folder, who
/// could replace the whole root anyway.
bool is_trusted_owner(uid_t owner, const struct stat& root) {
  return owner == ::geteuid() || owner == 0 || owner == root.st_uid;
}

/// The folder `name` below `parent`, opened only when it is a folder owned by someone trusted;
/// never through a link.
core::Result<core::UniqueFd> open_own_folder(int parent, const std::string& name,
                                             const struct stat& root, const std::string& shown) {
  core::UniqueFd folder(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder.is_open() || ::fstat(folder.get(), &info) != 0 ||
      !is_trusted_owner(info.st_uid, root)) {
    return core::fail(shown + " is not a folder of this user's");
  }
  // Nobody else may put anything in it; a file system without modes ignores this.
  (void)::fchmod(folder.get(), kWorkMode);
  return folder;
}

/// Makes the folder `name` below `parent` unless it is there; false when it cannot be made.
bool make_folder(int parent, const std::string& name) {
  return ::mkdirat(parent, name.c_str(), kWorkMode) == 0 || errno == EEXIST;
}

/// A name in the removing folder that no earlier deletion left.
std::string free_name(const OpenFolder& removing) {
  struct stat info {};
  for (unsigned number = 1;; ++number) {
    std::string name = std::to_string(number);
    if (::fstatat(removing.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return name;
  }
}

}  // namespace

OpenFolder::OpenFolder(core::UniqueFd fd)
    : fd_(std::move(fd)),
      path_("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_.get())) {}

core::Result<std::optional<OpenFolder>> open_work_folder(const std::string& root) {
  core::UniqueFd root_folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat root_info {};
  const std::string name(kWorkFolderName);
  if (!root_folder.is_open() || ::fstat(root_folder.get(), &root_info) != 0 ||
      !make_folder(root_folder.get(), name)) {
    return std::nullopt;
  }
  return OpenFolder(TRY(open_own_folder(root_folder.get(), name, root_info, work_folder(root))));
}

core::Result<OpenFolder> open_subfolder(const OpenFolder& work, std::string_view name) {
  struct stat work_info {};
  const std::string entry(name);
  const std::string shown = core::join_path(work.path(), entry);
  if (::fstat(work.fd(), &work_info) != 0 || !make_folder(work.fd(), entry)) {
    return core::fail("mkdir " + shown + ": " + core::system_error_text(errno));
  }
  return OpenFolder(TRY(open_own_folder(work.fd(), entry, work_info, shown)));
}

void clear_work_folder(const std::string& root) {
  struct stat root_info {};
  struct stat info {};
  const std::string folder = work_folder(root);
  if (::stat(root.c_str(), &root_info) != 0 || ::lstat(folder.c_str(), &info) != 0) return;
  // remove_tree takes a link put in its place for the link itself, never what it points to.
  if (S_ISDIR(info.st_mode) && is_trusted_owner(info.st_uid, root_info))
    (void)core::remove_tree(folder);
}

core::Result<void> remove_old_copy(const std::string& folder, const std::string& root) {
  auto work = open_work_folder(root);
  if (!work || !*work) return core::remove_tree(folder);
  auto removing = open_subfolder(**work, "removing");
  if (!removing) return core::remove_tree(folder);
  const std::string name = free_name(*removing);
  if (::renameat(AT_FDCWD, folder.c_str(), removing->fd(), name.c_str()) != 0)
    return core::remove_tree(folder);
  return core::remove_tree(core::join_path(removing->path(), name));
}

}  // namespace tarnwick::migration

#include "core/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mount_identity.h"
#include "core/paths.h"
#include "core/unique_fd.h"

namespace tarnwick::core {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

/// The names in a folder, all read before anything is removed: a directory stream that is
/// read while its entries go away may skip some of them.
Result<std::vector<std::string>> list_names(int folder_fd) {
  // fdopendir owns the descriptor it is given, and the walk still needs the original.
  const int copy = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(system_error_text(errno));
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
  if (!dir) {
    const int error = errno;
    ::close(copy);
    return fail(system_error_text(error));
  }
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return fail(system_error_text(errno));
  return names;
}

/// Which folder an open descriptor is, to recognise it when it is opened again.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

Result<FolderId> folder_id(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(system_error_text(errno));
  return FolderId{status.st_dev, status.st_ino};
}

UniqueFd open_subfolder(int parent_fd, const std::string& name) {
  return UniqueFd(
      ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

/// A folder being emptied: its descriptor (let go of while far above the deepest folders), its
/// name in its parent, who it is, and what is left in it.
struct OpenFolder {
  UniqueFd fd;
  std::string name;
  FolderId id;
  std::vector<std::string> pending;
};

/// How many of the deepest folders keep their descriptors; the top keeps its own as well.
constexpr std::size_t kHeldFolders = 32;

/// Empties one folder tree depth first. The open folders form an explicit stack rather than
/// the call stack, and only the top and the deepest few hold a descriptor, so no depth runs
/// out of stack or of descriptors.
class TreeEmptier {
 public:
  explicit TreeEmptier(MountIdentity mount) : mount_(mount) {}

  /// Removes everything in the folder open at `top_fd`; the folder itself stays.
  void empty(UniqueFd top_fd, const std::string& top_path) {
    if (auto top = open_folder(std::move(top_fd), top_path)) push(std::move(*top));
    while (!stack_.empty()) {
      OpenFolder& folder = stack_.back();
      if (folder.pending.empty()) {
        close_folder();
        continue;
      }
      const std::string name = std::move(folder.pending.back());
      folder.pending.pop_back();
      // Pushing may move the stack's elements, so it happens only after `folder` is used.
      if (auto child = remove_or_open(folder.fd.get(), name)) push(std::move(*child));
    }
  }

  const std::optional<std::string>& first_failure() const { return first_failure_; }

 private:
  /// Removes a non-folder right away; a folder is opened so that it can be emptied first.
  std::optional<OpenFolder> remove_or_open(int parent_fd, const std::string& name) {
    // unlinkat never follows a link. Linux refuses folders with EISDIR; ENOENT means someone
    // else removed the entry meanwhile, which is just as good.
    if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT) return std::nullopt;
    if (errno != EISDIR) return fail(name, system_error_text(errno));
    // O_NOFOLLOW: a link swapped in since the unlinkat attempt fails here, never leads away.
    UniqueFd fd = open_subfolder(parent_fd, name);
    if (!fd.is_open()) return fail(name, system_error_text(errno));
    return open_folder(std::move(fd), name);
  }

  /// Lists a folder that is on the top's file system; another file system is left alone.
  std::optional<OpenFolder> open_folder(UniqueFd fd, const std::string& name) {
    auto mount = mount_identity(fd.get());
    if (!mount) return fail(name, mount.error().message());
    if (*mount != mount_) return fail(name, "is on another file system");
    auto id = folder_id(fd.get());
    if (!id) return fail(name, id.error().message());
    auto names = list_names(fd.get());
    if (!names) return fail(name, names.error().message());
    return OpenFolder{std::move(fd), name, *id, std::move(*names)};
  }

  /// Goes one folder deeper; the folder that leaves the held window lets go of its descriptor.
  void push(OpenFolder folder) {
    stack_.push_back(std::move(folder));
    if (stack_.size() > kHeldFolders + 1) stack_[stack_.size() - kHeldFolders - 1].fd.reset();
  }

  /// Leaves an emptied folder and removes it from its parent. The top is left to the caller,
  /// which removes it by its path.
  void close_folder() {
    const std::string name = std::move(stack_.back().name);
    stack_.pop_back();
    if (stack_.empty()) return;
    if (!stack_.back().fd.is_open() && !reopen_window()) return;
    // After a failure below, ENOTEMPTY follows here; only the first failure is kept anyway.
    if (::unlinkat(stack_.back().fd.get(), name.c_str(), AT_REMOVEDIR) != 0) {
      fail(name, system_error_text(errno));
    }
  }

  /// Opens the deepest folders again, walking down by name from the top without following a
  /// link. A folder that is no longer the one emptied before (moved or swapped meanwhile)
  /// ends the walk: what is there now is not the tree that was asked for.
  bool reopen_window() {
    const std::size_t first_held = stack_.size() > kHeldFolders ? stack_.size() - kHeldFolders : 1;
    UniqueFd passing;
    int parent_fd = stack_.front().fd.get();
    for (std::size_t level = 1; level < stack_.size(); ++level) {
      auto fd = reopen(parent_fd, stack_[level]);
      if (!fd) {
        const std::string name = std::move(stack_[level].name);
        stack_.resize(level);
        fail(name, fd.error().message());
        stack_.clear();
        return false;
      }
      parent_fd = fd->get();
      (level >= first_held ? stack_[level].fd : passing) = std::move(*fd);
    }
    return true;
  }

  static Result<UniqueFd> reopen(int parent_fd, const OpenFolder& folder) {
    UniqueFd fd = open_subfolder(parent_fd, folder.name);
    if (!fd.is_open()) return core::fail(system_error_text(errno));
    if (TRY(folder_id(fd.get())) != folder.id) {
      return core::fail("was moved while it was being removed");
    }
    return fd;
  }

  /// Keeps the first failure, naming the entry `name` in the innermost open folder.
  std::nullopt_t fail(const std::string& name, const std::string& reason) {
    if (!first_failure_) first_failure_ = path_in_open_folder(name) + ": " + reason;
    return std::nullopt;
  }

  /// Paths are only built for failures, so a deep walk keeps just one name per level (the
  /// top's "name" being its whole path).
  std::string path_in_open_folder(const std::string& name) const {
    std::string path;
    for (const OpenFolder& folder : stack_) path = join_path(path, folder.name);
    return join_path(path, name);
  }

  MountIdentity mount_;
  std::vector<OpenFolder> stack_;
  std::optional<std::string> first_failure_;
};

/// Removes the entry `name` of the folder open at `parent_fd`, and everything below it when it
/// is a folder; `path` names it in messages.
Result<void> remove_entry(int parent_fd, const std::string& name, const std::string& path) {
  UniqueFd fd = open_subfolder(parent_fd, name);
  if (!fd.is_open()) {
    // A link (ELOOP) or another non-folder (ENOTDIR) is removed itself.
    if (errno != ELOOP && errno != ENOTDIR) return fail(system_error_text(errno));
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0) return fail(system_error_text(errno));
    return {};
  }
  const MountIdentity mount = TRY(mount_identity(fd.get()));
  // A file system mounted on the folder itself is not the folder's to empty.
  if (mount != TRY(mount_identity(parent_fd))) return fail("is a mount point");

  TreeEmptier emptier(mount);
  emptier.empty(std::move(fd), path);
  if (emptier.first_failure()) return fail(*emptier.first_failure());
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) {
    return fail(system_error_text(errno));
  }
  return {};
}

/// The components of a relative path, without empty and "." ones; nothing when one is "..".
std::optional<std::vector<std::string>> components_of(std::string_view relative) {
  std::vector<std::string> components;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (component == "..") return std::nullopt;
    if (!component.empty() && component != ".") components.emplace_back(component);
  }
  return components;
}

}  // namespace

Result<void> remove_tree(const std::string& path) {
  // "link/" would be resolved through the link, so the last component goes without slashes.
  const std::string top = strip_trailing_slashes(path);
  if (top.empty() && !path.empty()) return fail("refusing to remove /");
  const std::size_t slash = top.rfind('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : top.substr(0, slash);
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd.is_open()) return fail(system_error_text(errno));
  return remove_entry(parent_fd.get(), top.substr(slash + 1), top);
}

Result<void> remove_tree_beneath(const std::string& root, std::string_view relative) {
  auto components = components_of(relative);
  if (!components || components->empty()) {
    return fail("refusing to remove " + std::string(relative) + " beneath " + root);
  }
  UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return fail(system_error_text(errno));
  // Down to the parent of the last component, following no link on the way.
  for (std::size_t index = 0; index + 1 < components->size(); ++index) {
    UniqueFd next = open_subfolder(folder.get(), (*components)[index]);
    if (!next.is_open()) return fail(system_error_text(errno));
    folder = std::move(next);
  }
  return remove_entry(folder.get(), components->back(), join_path(root, relative));
}

}  // namespace tarnwick::core

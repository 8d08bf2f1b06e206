#include "core/replaceable_path.h"

#include <sys/stat.h>

#include <optional>

#include "core/paths.h"

namespace tarnwick::core {
namespace {

constexpr mode_t kWritableByGroupOrOthers = S_IWGRP | S_IWOTH;

std::optional<struct stat> entry_status(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

/// The bytes of the entry itself can be changed: a file's contents, a folder's entries.
bool writable_by(const struct stat& status, uid_t user) {
  return status.st_uid == user || (status.st_mode & kWritableByGroupOrOthers) != 0;
}

/// Entries of this folder that others own can be renamed or removed; in a sticky folder (/tmp)
/// only their owner and the folder's can.
bool entries_replaceable_by(const struct stat& folder, uid_t user) {
  if (folder.st_uid == user) return true;
  return (folder.st_mode & kWritableByGroupOrOthers) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

}  // namespace

bool replaceable_by(const std::string& path, uid_t user) {
  const auto file = entry_status(path);
  if (!file || S_ISLNK(file->st_mode) || writable_by(*file, user)) return true;
  // An entry the user owns was caught on the way up, so a sticky folder's rule needs no more.
  for (auto folder = parent_path(path); folder; folder = parent_path(*folder)) {
    const auto status = entry_status(*folder);
    if (!status || S_ISLNK(status->st_mode) || entries_replaceable_by(*status, user)) return true;
  }
  return false;
}

}  // namespace tarnwick::core

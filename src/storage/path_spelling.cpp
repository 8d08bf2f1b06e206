#include "storage/path_spelling.h"

#include <dirent.h>
#include <sys/stat.h>

#include "core/environment.h"
#include "core/paths.h"
#include "core/text.h"
#include "storage/conventional_path.h"

namespace tarnwick::storage {
namespace {

/// Each entry's name and type, as the folder's listing gives them.
std::optional<std::unordered_map<std::string, unsigned char>> list_types(
    const core::DeadMounts& dead, const std::string& folder) {
  if (dead.is_fenced(folder))
    return std::unordered_map<std::string, unsigned char>{};  // all missing
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::unordered_map<std::string, unsigned char> types;
  while (const dirent* entry = ::readdir(dir)) types.emplace(entry->d_name, entry->d_type);
  ::closedir(dir);
  return types;
}

bool is_symbolic_link(const core::DeadMounts& dead, const std::string& path) {
  struct stat info {};
  return !dead.is_fenced(path) && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

std::string clean_home() {
  auto home = core::raw_env("HOME");
  return home ? clean_path(core::to_valid_utf8(*home)) : std::string();
}

std::string clean_path(std::string_view path) {
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return {};  // "/" too: no folder of games is "/"
  const std::string_view trimmed = path.substr(0, end + 1);
  // The listing cleans every game's paths: a path already clean is copied once, not rebuilt.
  if (core::is_lexically_normal(trimmed)) return conventional_path(trimmed);
  return conventional_path(core::lexically_normal(trimmed));
}

std::string resolve_path(const core::DeadMounts& dead, std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  if (trimmed.empty()) return clean_path(path);
  // The raw text goes to the kernel: folding ".." first would step back over a link's name
  // instead of out of its target.
  return clean_path(core::resolve_existing_prefix(dead, trimmed).value_or(trimmed));
}

std::string PathResolver::resolve(std::string_view path) {
  const std::string trimmed = core::strip_trailing_slashes(path);
  // ".." is the kernel's to walk after links; only plain absolute paths are taken apart here.
  if (!trimmed.starts_with('/') || (trimmed + "/").find("/../") != std::string::npos)
    return resolve_path(dead_, path);
  return clean_path(resolve_clean(core::lexically_normal(trimmed)));
}

std::string PathResolver::resolve_clean(const std::string& path) {
  if (path == "/") return path;
  if (auto known = resolved_.find(path); known != resolved_.end()) return known->second;
  const std::size_t slash = path.rfind('/');
  const std::string folder = resolve_clean(slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = path.substr(slash + 1);
  std::string resolved = core::join_path(folder, name);
  // A missing entry, and a dangling link, stay as they are written, as in resolve_path.
  if (is_link(folder, name)) resolved = core::normalize_path(dead_, resolved).value_or(resolved);
  resolved_.emplace(path, resolved);
  return resolved;
}

bool PathResolver::is_link(const std::string& folder, const std::string& name) {
  auto [listing, unread] = listings_.try_emplace(folder);
  if (unread) listing->second = list_types(dead_, folder);
  if (!listing->second) return is_symbolic_link(dead_, core::join_path(folder, name));
  auto entry = listing->second->find(name);
  if (entry == listing->second->end()) return false;  // missing
  if (entry->second == DT_UNKNOWN) return is_symbolic_link(dead_, core::join_path(folder, name));
  return entry->second == DT_LNK;
}

std::string resolve_standing(const core::DeadMounts& dead, std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  const std::size_t slash = trimmed.rfind('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (slash == std::string::npos || name == "." || name == ".." ||
      !is_symbolic_link(dead, trimmed)) {
    return resolve_path(dead, path);
  }
  return core::join_path(resolve_path(dead, slash == 0 ? "/" : trimmed.substr(0, slash)), name);
}

bool is_windows_share(std::string_view path) {
  std::string cleaned = clean_path(path);
  // "Windows PC" anywhere also covers "/Windows PC"; the escaped spelling comes from fstab.
  return cleaned.find("Windows PC") != std::string::npos ||
         cleaned.find("/Windows\\ PC") != std::string::npos;
}

}  // namespace tarnwick::storage

#include "storage/path_spelling.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/environment.h"
#include "core/paths.h"
#include "core/text.h"
#include "lutris/game_files.h"

namespace tarnwick::storage {
namespace {

bool is_symbolic_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

std::string clean_home() {
  auto home = core::raw_env("HOME");
  return home ? clean_path(core::to_valid_utf8(*home)) : std::string();
}

std::string clean_path(std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  if (trimmed.empty()) return trimmed;  // "/" too: no folder of games is "/"
  return lutris::conventional_path(core::lexically_normal(trimmed));
}

std::string resolve_path(std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  if (trimmed.empty()) return clean_path(path);
  // The raw text goes to the kernel: folding ".." first would step back over a link's name
  // instead of out of its target.
  return clean_path(core::resolve_existing_prefix(trimmed).value_or(trimmed));
}

std::string resolve_standing(std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  const std::size_t slash = trimmed.rfind('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (slash == std::string::npos || name == "." || name == ".." || !is_symbolic_link(trimmed)) {
    return resolve_path(path);
  }
  return core::join_path(resolve_path(slash == 0 ? "/" : trimmed.substr(0, slash)), name);
}

bool is_windows_share(std::string_view path) {
  std::string cleaned = clean_path(path);
  // "Windows PC" anywhere also covers "/Windows PC"; the escaped spelling comes from fstab.
  return cleaned.find("Windows PC") != std::string::npos ||
         cleaned.find("/Windows\\ PC") != std::string::npos;
}

bool is_inside_storage_root(std::string_view path, const StorageRoots& roots) {
  std::string cleaned = clean_path(path);
  return std::ranges::any_of(roots, [&](const StorageRoot& root) {
    std::string cleaned_root = clean_path(root.second);
    return !cleaned_root.empty() && cleaned != cleaned_root && root_contains(cleaned_root, cleaned);
  });
}

bool paths_overlap(std::string_view a, std::string_view b) {
  return root_contains(a, b) || root_contains(b, a);
}

}  // namespace tarnwick::storage

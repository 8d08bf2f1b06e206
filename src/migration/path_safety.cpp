/*
 * Normalizes path text without touching the disk and refuses folders as move sources. clean_path
 * splits on "/", folds the components and joins them, then applies lutris::conventional_path;
 * every check compares cleaned text only, so "/a/b/" and "/a//b/." judge alike.
 * check_migration_source tries its refusals in a fixed order and returns the first that holds.
 */
#include "migration/path_safety.h"

#include <algorithm>
#include <vector>

#include "core/environment.h"
#include "core/paths.h"
#include "core/text.h"
#include "lutris/game_files.h"

namespace tarnwick::migration {
namespace {

// Empty components stay, so "/a//b" gives "", "a", "", "b"; once find returns npos, end is the
// size and begin passes it, ending the loop.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = std::min(path.find('/', begin), path.size());
    components.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return components;
}

/// The components that remain once empty ones, "." and foldable ".." are gone.
std::vector<std::string_view> fold_components(std::string_view path, bool absolute) {
  std::vector<std::string_view> kept;
  for (std::string_view component : split_components(path)) {
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      kept.push_back(component);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(component);  // above a relative start: keep it; above "/": nothing
    }
  }
  return kept;
}

std::string join_components(const std::vector<std::string_view>& components, bool absolute) {
  // The separator test skips the leading "/", so ["a","b"] gives "/a/b" and no components give
  // "/".
  std::string joined = absolute ? "/" : "";
  for (std::string_view component : components) {
    if (!joined.empty() && !joined.ends_with('/')) joined.push_back('/');
    joined.append(component);
  }
  return joined;
}

}  // namespace

std::string clean_home() {
  auto home = core::raw_env("HOME");
  return home ? clean_path(core::to_valid_utf8(*home)) : std::string();
}

std::string clean_path(std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  // Absoluteness is read after trailing slashes go, so "/" and "///" clean to the empty text while
  // "/." keeps its "/".
  bool absolute = trimmed.starts_with('/');
  return lutris::conventional_path(join_components(fold_components(trimmed, absolute), absolute));
}

std::string resolve_path(std::string_view path) {
  std::string cleaned = clean_path(path);
  return core::resolve_existing_prefix(cleaned).value_or(cleaned);
}

bool is_windows_share(std::string_view path) {
  std::string cleaned = clean_path(path);
  // "Windows PC" anywhere also covers "/Windows PC"; the escaped spelling comes from fstab.
  return cleaned.find("Windows PC") != std::string::npos ||
         cleaned.find("/Windows\\ PC") != std::string::npos;
}

bool is_inside_storage_root(std::string_view path, const StorageRoots& roots) {
  std::string cleaned = clean_path(path);
  return std::ranges::any_of(roots, [&](const storage::StorageRoot& root) {
    std::string cleaned_root = clean_path(root.second);
    return !cleaned_root.empty() && cleaned != cleaned_root &&
           storage::root_contains(cleaned_root, cleaned);
  });
}

std::optional<std::string> check_migration_source(std::string_view folder, const StorageRoots& roots) {
  std::string cleaned = clean_path(folder);
  if (cleaned.empty() || cleaned == "/") return "is the filesystem root";
  if (is_windows_share(folder)) return "is on a Windows PC share";
  // Asks whether home lies within the folder, so "/home/" is refused as a parent of
  // "/home/player"; an unset HOME skips this check.
  if (std::string home = clean_home(); !home.empty() && storage::root_contains(cleaned, home)) {
    return "is the home directory or one of its parents";
  }
  for (const auto& [key, root_path] : roots) {
    if (clean_path(root_path) == cleaned) return "is a storage location itself, not a game directory";
  }
  if (!is_inside_storage_root(folder, roots)) return "is not inside any configured storage location";
  return std::nullopt;
}

}  // namespace tarnwick::migration

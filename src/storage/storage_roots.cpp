/*
 * Answers which storage root holds a path, comparing whole path components so that a root never
 * matches a longer sibling name. root_contains is the test every other function builds on. root_of
 * picks the longest containing root under a caller's spelling. CleanRoots cleans every root once
 * and serves place_in_root and repeated lookups over paths already cleaned.
 */
#include "storage/storage_roots.h"

#include "core/paths.h"
#include "storage/path_spelling.h"

namespace tarnwick::storage {

bool root_contains(std::string_view root, std::string_view path) {
  if (root.empty()) return false;
  // A view, not a copy: the removal plan asks this for every folder of every game.
  const std::size_t end = root.find_last_not_of('/');
  // end is the last non-slash character; npos means the root held only slashes.
  if (end == std::string_view::npos)
    return path.starts_with('/');  // the root was "/" (or only slashes)
  // Trailing slashes are dropped: "/games/" gives the base "/games".
  const std::string_view base = root.substr(0, end + 1);
  if (!path.starts_with(base)) return false;
  // For the base "/games", "/games2" passes starts_with but its next character is '2', so it is
  // not held; "/games" itself and "/games/Foo" are.
  return path.size() == base.size() || path[base.size()] == '/';
}

bool paths_overlap(std::string_view a, std::string_view b) {
  return root_contains(a, b) || root_contains(b, a);
}

std::optional<std::string> rebase_path(std::string_view path, std::string_view root,
                                       std::string_view new_root) {
  if (!root_contains(root, path)) return std::nullopt;
  const std::string base = core::strip_trailing_slashes(root);
  // The remainder keeps its leading slash: "/games/Foo/a" with root "/games/Foo" and new root
  // "/sd/Foo" gives "/sd/Foo" + "/a".
  return std::string(new_root) + std::string(path.substr(base.size()));
}

const StorageRoot* root_of(std::string_view path, const StorageRoots& roots,
                           PathSpelling spelling) {
  const std::string spelled_path = spelling(path);
  const StorageRoot* best = nullptr;
  std::size_t best_length = 0;
  for (const StorageRoot& root : roots) {
    const std::string spelled_root = spelling(root.second);
    if (!root_contains(spelled_root, spelled_path)) continue;
    const std::size_t length = core::strip_trailing_slashes(spelled_root).size();
    // Strict greater-than keeps the first listed among equal lengths, so "/g" and "/g/" both
    // resolve to the first.
    if (best == nullptr || length > best_length) {
      best = &root;
      best_length = length;
    }
  }
  return best;
}

std::optional<PlaceInRoot> place_in_root(std::string_view path, const StorageRoots& roots) {
  // Each call cleans every root again; many lookups over one set of roots share a single
  // CleanRoots instead.
  return CleanRoots(roots).place_of(clean_path(path));
}

CleanRoots::CleanRoots(const StorageRoots& roots) : roots_(roots) {
  cleaned_.reserve(roots.size());
  for (const StorageRoot& root : roots) cleaned_.push_back(clean_path(root.second));
}

std::optional<std::size_t> CleanRoots::closest(std::string_view clean_path) const {
  std::optional<std::size_t> best;
  for (std::size_t index = 0; index < cleaned_.size(); ++index) {
    if (!root_contains(cleaned_[index], clean_path)) continue;
    // Cleaned roots are compared by their full length, and ties again keep the earlier index.
    if (!best || cleaned_[index].size() > cleaned_[*best].size()) best = index;
  }
  return best;
}

const StorageRoot* CleanRoots::root_of(std::string_view clean_path) const {
  const auto index = closest(clean_path);
  return index ? &roots_[*index] : nullptr;
}

std::optional<PlaceInRoot> CleanRoots::place_of(std::string_view clean_path) const {
  const auto index = closest(clean_path);
  if (!index) return std::nullopt;
  std::string_view rest = clean_path.substr(cleaned_[*index].size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return PlaceInRoot{.root = cleaned_[*index], .below = std::string(rest)};
}

}  // namespace tarnwick::storage

#pragma once
// The one rule for "which storage root holds this path": whole path components, and the
// longest root decides, so /games2 is not under /games and /x/games wins over /x.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::storage {

/// A storage location's key and the folder its games live in.
using StorageRoot = std::pair<std::string, std::string>;

/// The (key, root folder) pairs of the storage listing, in listing order.
using StorageRoots = std::vector<StorageRoot>;

/// How both sides are spelled before comparing (conventional or cleaned paths).
using PathSpelling = std::string (*)(std::string_view);

/// Whether `path` is `root` or lies below it, by whole components; trailing slashes of the
/// root do not count, and "/" holds every absolute path. An empty root holds nothing.
bool root_contains(std::string_view root, std::string_view path);

/// Whether one of the two paths holds the other or they are the same, by whole components.
bool paths_overlap(std::string_view a, std::string_view b);

/// `path` with its leading `root` replaced by `new_root`, when root_contains(root, path): a
/// folder's own path, or one below it, after the folder moved. Nothing for any other path.
std::optional<std::string> rebase_path(std::string_view path, std::string_view root,
                                       std::string_view new_root);

/// The root holding `path` most closely: the longest containing one, the first listed among
/// equally long ones. Both are compared as `spelling` writes them; nothing when none holds it.
const StorageRoot* root_of(std::string_view path, const StorageRoots& roots, PathSpelling spelling);

/// Where a path lies in the storage: the root holding it most closely (see root_of) and the path
/// below that root, without leading slashes (empty for the root itself), both cleaned (see
/// clean_path).
struct PlaceInRoot {
  std::string root;
  std::string below;
};

/// The place of `path`; nothing when no root holds it.
std::optional<PlaceInRoot> place_in_root(std::string_view path, const StorageRoots& roots);

/// The roots with their paths cleaned once, for the many lookups of a whole library: the same
/// answers as root_of with clean_path and place_in_root, for paths cleaned already.
class CleanRoots {
 public:
  explicit CleanRoots(const StorageRoots& roots);
  /// The root (as given) holding `clean_path` most closely, or nothing.
  const StorageRoot* root_of(std::string_view clean_path) const;
  /// Where `clean_path` lies, or nothing when no root holds it.
  std::optional<PlaceInRoot> place_of(std::string_view clean_path) const;

 private:
  /// The index of the closest root, or nothing.
  std::optional<std::size_t> closest(std::string_view clean_path) const;

  StorageRoots roots_;
  std::vector<std::string> cleaned_;  ///< each root's cleaned path, in the same order
};

}  // namespace tarnwick::storage

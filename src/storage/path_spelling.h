#pragma once
// How paths are spelled before any rule judges them: cleaned as text, or resolved as the
// kernel would walk them. Migration, removal, the records and permission repair all judge
// and act on these spellings.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dead_mounts.h"

namespace tarnwick::storage {

/// Textual normalization: no trailing "/", no empty or "." components, ".." folded where it
/// can be, then the conventional form. "/" and the empty text give the empty text.
std::string clean_path(std::string_view path);

/// The path as the kernel walks it (never onto the file systems of `dead`): its longest existing
/// leading part with every link resolved (so "lnk/.." is the parent of the link's target, not the
/// folder holding the link), the missing rest appended and cleaned.
std::string resolve_path(const core::DeadMounts& dead, std::string_view path);

/// Where a folder stands: like resolve_path, except that a folder that is itself a symbolic
/// link keeps its own name below its resolved parent, since removing it removes the link and
/// nothing behind it.
std::string resolve_standing(const core::DeadMounts& dead, std::string_view path);

/// resolve_path for many paths that share their folders: each folder's resolved form is kept,
/// and whether an entry is a link is read from its folder's listing, read once, so a thousand
/// game folders side by side cost one listing instead of a thousand system calls.
class PathResolver {
 public:
  /// Nothing on the file systems of `dead` is touched; `dead` must outlive the resolver.
  explicit PathResolver(const core::DeadMounts& dead) : dead_(dead) {}

  std::string resolve(std::string_view path);

 private:
  /// Entry name to its type (a dirent d_type), or nothing when the folder cannot be listed.
  using Listing = std::optional<std::unordered_map<std::string, unsigned char>>;

  std::string resolve_clean(const std::string& path);
  bool is_link(const std::string& folder, const std::string& name);
  const core::DeadMounts& dead_;
  std::unordered_map<std::string, std::string> resolved_;
  std::unordered_map<std::string, Listing> listings_;
};

/// The cleaned value of $HOME, or the empty text when it is unset.
std::string clean_home();

/// A folder of a Windows PC share, which the system mounts but must not move games off.
bool is_windows_share(std::string_view path);

}  // namespace tarnwick::storage

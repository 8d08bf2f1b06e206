#include "storage/conventional_path.h"

#include <utility>
#include <vector>

#include "core/paths.h"

namespace tarnwick::storage {
namespace {

/// (canonical, conventional) pairs for /mnt and /home where they are links elsewhere.
using AliasTable = std::vector<std::pair<std::string, std::string>>;

AliasTable build_alias_table() {
  AliasTable aliases;
  for (const char* conventional : {"/mnt", "/home"}) {
    if (!core::path_exists(conventional)) continue;
    auto canonical = core::normalize_path(std::string(conventional));
    if (canonical && *canonical != conventional) aliases.emplace_back(*canonical, conventional);
  }
  return aliases;
}

/// Built on first use and kept: it needs the file system, every later use is text work.
const AliasTable& alias_table() {
  static const AliasTable aliases = build_alias_table();
  return aliases;
}

}  // namespace

std::string conventional_path(std::string_view path) {
  for (const auto& [canonical, conventional] : alias_table()) {
    if (path == canonical) return conventional;
    if (path.starts_with(canonical) && path.substr(canonical.size()).starts_with('/')) {
      return conventional + std::string(path.substr(canonical.size()));
    }
  }
  return std::string(path);
}

}  // namespace tarnwick::storage

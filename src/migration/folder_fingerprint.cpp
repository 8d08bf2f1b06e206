#include "migration/folder_fingerprint.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/paths.h"
#include "migration/tree_walk.h"

namespace tarnwick::migration {
namespace {

/// One entry as the fingerprint sees it; folders count by name only, since adding or removing
/// anything in them shows as an entry of its own.
std::string entry_text(const FTSENT& entry, std::size_t top_length) {
  const struct stat& info = *entry.fts_statp;
  std::string text(entry.fts_path + std::min<std::size_t>(top_length, entry.fts_pathlen));
  text.push_back('\0');
  if (S_ISDIR(info.st_mode)) return text + "d";
  text += (S_ISLNK(info.st_mode) ? "l" : S_ISREG(info.st_mode) ? "f" : "o");
  text += std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
          std::to_string(info.st_mtim.tv_nsec);
  return text;
}

/// FNV-1a, 64 bits: the texts are listed in a fixed order, so equal trees hash equally.
std::uint64_t hash_of(const std::vector<std::string>& texts) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const std::string& text : texts) {
    for (unsigned char byte : text) hash = (hash ^ byte) * 1099511628211ULL;
    hash = (hash ^ 0xFFU) * 1099511628211ULL;  // an end mark no path byte can fake
  }
  return hash;
}

}  // namespace

core::Result<std::string> folder_fingerprint(const std::string& folder) {
  const std::size_t top_length = core::strip_trailing_slashes(folder).size();
  std::vector<std::string> texts;
  TRY(walk_tree(folder,
                [&](const FTSENT& entry) { texts.push_back(entry_text(entry, top_length)); }));
  std::ranges::sort(texts);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash_of(texts)));
  return std::to_string(texts.size()) + ":" + hex;
}

}  // namespace tarnwick::migration

#include "migration/tree_walk.h"

#include <cerrno>
#include <cstring>

#include "core/dead_mounts.h"
#include "core/paths.h"

namespace tarnwick::migration {
namespace {

/// By name, so that "the first entry" a walk reports is the same on every file system.
int by_name(const FTSENT** left, const FTSENT** right) {
  return std::strcmp((*left)->fts_name, (*right)->fts_name);
}

}  // namespace

core::Result<void> walk_tree(const std::string& folder,
                             const std::function<void(const FTSENT& entry)>& visit) {
  std::string top = core::strip_trailing_slashes(folder);
  char* paths[] = {top.data(), nullptr};
  FTS* tree = ::fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR, by_name);
  if (tree == nullptr) return core::fail(top + ": " + std::strerror(errno));
  std::string failure;
  while (FTSENT* entry = ::fts_read(tree)) {
    if (entry->fts_info == FTS_DP) continue;  // a folder's second visit, on the way out
    if (entry->fts_info == FTS_DNR || entry->fts_info == FTS_ERR || entry->fts_info == FTS_NS) {
      failure = std::string(entry->fts_path) + ": " + std::strerror(entry->fts_errno);
      break;
    }
    if (entry->fts_level == 0 && entry->fts_info != FTS_D) {
      failure = top + ": not a folder";
      break;
    }
    visit(*entry);
  }
  ::fts_close(tree);
  if (!failure.empty()) return core::fail(failure);
  return {};
}

}  // namespace tarnwick::migration

#include "migration/content_totals.h"

#include <sys/stat.h>

#include "migration/tree_walk.h"

namespace tarnwick::migration {

std::expected<ContentTotals, std::string> content_totals(const std::string& folder) {
  ContentTotals totals;
  auto walked = walk_tree(folder, [&](const FTSENT& entry) {
    if (entry.fts_info != FTS_F) return;
    ++totals.files;
    totals.bytes += static_cast<std::uint64_t>(entry.fts_statp->st_size);
  });
  if (!walked) return std::unexpected(walked.error());
  return totals;
}

}  // namespace tarnwick::migration

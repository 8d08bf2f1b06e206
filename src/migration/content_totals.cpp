/*
 * Walks the folder tree once, counting each regular-file entry and adding its stat size through
 * add_sizes; every other kind of entry counts nothing.
 */
#include "migration/content_totals.h"

#include <sys/stat.h>

#include "core/size_sum.h"
#include "migration/tree_walk.h"

namespace tarnwick::migration {

core::Result<ContentTotals> content_totals(const std::string& folder) {
  ContentTotals totals;
  TRY(walk_tree(folder, [&](const FTSENT& entry) {
    if (entry.fts_info != FTS_F) return;
    ++totals.files;
    totals.bytes =
        core::add_sizes(totals.bytes, static_cast<std::uint64_t>(entry.fts_statp->st_size));
  }));
  return totals;
}

}  // namespace tarnwick::migration

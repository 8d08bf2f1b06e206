/*
 * Measures a folder's tree in one walk, both for what a target file system may refuse and for how
 * much room the tree takes there. walk_tree hands each entry to NeedsCollector. The collector
 * checks names below the top for foreign characters and adds one allocation unit per folder and
 * each regular file's size rounded up to the unit. It also keeps the first link and the first
 * over-large file it meets. folder_needs clamps the unit to at least one before the walk and
 * returns what was collected.
 */
#include "migration/folder_needs.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/paths.h"
#include "core/size_sum.h"
#include "migration/tree_walk.h"

namespace tarnwick::migration {
namespace {

std::uint64_t rounded_up(std::uint64_t bytes, std::uint64_t unit) {
  // Rounds up to whole units: with 4096, 1 byte takes 4096, 4096 takes 4096 and 4097 takes 8192;
  // unit must not be zero.
  const std::uint64_t units = bytes / unit + (bytes % unit != 0 ? 1 : 0);
  return units * unit;
}

class NeedsCollector {
 public:
  NeedsCollector(std::size_t top_length, std::uint64_t unit)
      : top_length_(top_length), unit_(unit) {}

  void operator()(const FTSENT& entry) {
    // The top folder's own name is not checked, and relative() needs a path longer than the top.
    if (entry.fts_level > 0) note_name(entry);
    switch (entry.fts_info) {
      case FTS_D:
        // Every folder, the top one included, takes one whole unit.
        needs_.allocation = core::add_sizes(needs_.allocation, unit_);
        break;
      case FTS_F:
        add_file(entry);
        break;
      case FTS_SL:
      case FTS_SLNONE:
        if (!needs_.first_link) needs_.first_link = relative(entry);
        break;
      default:
        break;
    }
  }

  FolderNeeds take() { return std::move(needs_); }

 private:
  void add_file(const FTSENT& entry) {
    const auto size = static_cast<std::uint64_t>(entry.fts_statp->st_size);
    needs_.allocation = core::add_sizes(needs_.allocation, rounded_up(size, unit_));
    if (size > kLargestFatFile && !needs_.first_large_file)
      needs_.first_large_file = relative(entry);
  }

  void note_name(const FTSENT& entry) {
    for (char character : std::string_view(entry.fts_name, entry.fts_namelen)) {
      if (kForeignNameCharacters.find(character) == std::string_view::npos) continue;
      // try_emplace keeps the first entry met for each character and ignores later ones.
      needs_.first_name_with.try_emplace(character, relative(entry));
    }
  }

  std::string relative(const FTSENT& entry) const {
    // Skips the top path and the slash after it: top "/g/Game" and entry "/g/Game/a/b" give "a/b".
    return std::string(entry.fts_path + top_length_ + 1, entry.fts_pathlen - top_length_ - 1);
  }

  std::size_t top_length_;
  std::uint64_t unit_;
  FolderNeeds needs_;
};

}  // namespace

core::Result<FolderNeeds> folder_needs(const std::string& folder, std::uint64_t allocation_unit) {
  // The walk names entries below the folder as spelled without trailing slashes.
  NeedsCollector collector(core::strip_trailing_slashes(folder).size(),
                           std::max<std::uint64_t>(allocation_unit, 1));
  // std::ref hands over the collector itself, so what the walk gathers is still there for take().
  TRY(walk_tree(folder, std::ref(collector)));
  return collector.take();
}

}  // namespace tarnwick::migration

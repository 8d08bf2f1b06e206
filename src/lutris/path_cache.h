#pragma once
// Lutris's path cache, game-paths.json: each installed game's id mapped to the path Lutris
// checks to tell whether the game is still there. Lutris marks a game whose path is gone as
// missing and rebuilds the file only when it does not exist, so a moved or removed game's
// entry is changed here, written back whole, members in their order, as Lutris writes it.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::lutris {

/// Points every entry whose path is `old_folder` or lies inside it (whole components) at the
/// same place below `new_folder`. A cache that does not exist is not made, and one that is no
/// JSON object is left alone. Fails when the file cannot be read or replaced.
core::Result<void> move_path_cache_entries(const std::string& cache, std::string_view old_folder,
                                           std::string_view new_folder);

/// Drops the entry of the game `id`, as above.
core::Result<void> forget_path_cache_entry(const std::string& cache, std::int64_t id);

}  // namespace tarnwick::lutris

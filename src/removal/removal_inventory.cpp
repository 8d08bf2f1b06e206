/*
 * Turns every row of Lutris's game database into a RemovalCandidate for the removal planner.
 * load_removal_inventory passes lutris::read_lutris_games a reading that keeps rows whether
 * installed or not and refuses placeholder prefixes. Its callback converts each game with
 * candidate_from_game against roots cleaned once. A row without an integer id stops all further
 * collection, and the whole load then fails instead of returning a partial list.
 */
#include "removal/removal_inventory.h"

#include "core/text.h"
#include "lutris/game_database.h"
#include "storage/path_spelling.h"

namespace tarnwick::removal {
namespace {

using storage::clean_path;

/// Lutris writes these into game files as stand-ins for a prefix it fills in later.
bool is_real_prefix(std::string_view value) {
  // A refused value is passed over, so the game's prefix falls back as candidate_from_game
  // decides.
  return value != "$GAMEDIR" && !value.starts_with("_xXx");
}

// Every row, not only the Wine games: a folder is only removed when no other game of any
// runner uses it.
const lutris::GameReading kRemovalReading{.installed_only = false, .accept_prefix = is_real_prefix};

// Moves the game's optional paths into the candidate, so `game` must not be read afterwards.
RemovalCandidate candidate_from_game(std::int64_t id, lutris::LutrisGame&& game,
                                     const storage::CleanRoots& roots) {
  RemovalCandidate candidate{
      .id = id,
      .slug = core::trim(game.slug.value_or("")),
      .name = core::trim(game.name.value_or("")),
      .directory = game.directory.value_or(""),
      .configpath = game.configpath.value_or(""),
      .runner = game.runner.value_or(""),
      .yaml_path = std::move(game.game_file),
      .exe = std::move(game.exe),
  };
  // A prefix from the game file wins, else a non-empty directory, else none: no prefix with
  // directory games/Bare gives prefix games/Bare.
  candidate.prefix = game.prefix                   ? std::move(game.prefix)
                     : candidate.directory.empty() ? std::nullopt
                                                   : std::optional(candidate.directory);
  if (candidate.exe) {
    // FolderFallback::none: no install folder that only the exe's parent would give.
    candidate.install_dir =
        lutris::install_dir_for_exe(*candidate.exe, roots, lutris::FolderFallback::none);
  }
  // An install folder equal to the prefix is dropped, so the planner checks that folder once, as
  // the prefix.
  if (candidate.install_dir && candidate.install_dir == candidate.prefix) {
    candidate.install_dir.reset();
  }
  return candidate;
}

}  // namespace

core::Result<std::vector<RemovalCandidate>> load_removal_inventory(
    storage::VolumeHealth& health, const std::string& db_path, const std::string& games_dir,
    const storage::StorageRoots& roots) {
  const storage::CleanRoots clean_roots(roots);
  std::vector<RemovalCandidate> candidates;
  bool ids_are_integers = true;
  TRY(lutris::read_lutris_games(
      health, db_path, games_dir, kRemovalReading, [&](lutris::LutrisGame&& game) {
        // After one row without an id, later rows are no longer collected.
        if (!game.id) ids_are_integers = false;
        if (ids_are_integers)
          candidates.push_back(candidate_from_game(*game.id, std::move(game), clean_roots));
      }));
  if (!ids_are_integers) return core::fail("datatype mismatch: games.id is not an integer");
  return candidates;
}

}  // namespace tarnwick::removal

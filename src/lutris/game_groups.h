#pragma once
// The Wine games grouped by the name of their prefix folder: what the user sees and moves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_output.h"
#include "lutris/game_files.h"
#include "lutris/lutris_game.h"

namespace tarnwick::lutris {

struct GameGroup {
  std::string key;
  std::string title;
  std::vector<std::string> games;  ///< member names, unique, byte order
  std::string location;            ///< a storage key, "mixed" or "missing"
  std::optional<std::uint64_t> size_bytes;
  bool mixed = false;
  std::vector<std::string> dirs;  ///< install folders, unique, byte order
};

core::Json to_json(const GameGroup& group);

/// The Wine games' groups, sorted by lower-cased title.
std::vector<GameGroup> build_game_groups(const std::vector<LutrisGame>& games,
                                         const StorageRoots& roots);

}  // namespace tarnwick::lutris

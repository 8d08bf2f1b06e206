#pragma once
// The entries of the "shortcuts" map of a parsed shortcuts.vdf: finding the one that starts
// a Lutris game, and removing one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "steam/vdf_tree.h"

namespace tarnwick::steam {

/// The entry that starts a Lutris game.
struct ShortcutMatch {
  std::string key;                      ///< the entry's key in the shortcuts map, such as "3"
  std::optional<std::uint32_t> app_id;  ///< its "appid", when it has one of a 32-bit kind
};

/// The first entry whose launch options, trimmed, are "lutris:rungameid/<game_id>", alone or
/// followed by a blank and more arguments. Nothing without a shortcuts map or a match.
std::optional<ShortcutMatch> find_lutris_shortcut(const VdfMap& root, std::string_view game_id);

/// Removes the entry whose key is exactly `key` and renumbers the rest "0", "1", ... as
/// Steam numbers them. False, and nothing changed, when there is no such entry.
bool remove_shortcut_entry(VdfMap& root, std::string_view key);

}  // namespace tarnwick::steam

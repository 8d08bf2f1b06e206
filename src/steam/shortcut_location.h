#pragma once
// Where a Lutris game's Steam shortcut is: which user's shortcuts.vdf, which entry.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::steam {

struct ShortcutLocation {
  std::string vdf_path;                 ///< <steam root>/userdata/<user>/config/shortcuts.vdf
  std::string key;                      ///< the entry's key in that file's shortcuts map
  std::optional<std::uint32_t> app_id;  ///< the shortcut's app id, when it has one
};

/// Looks through every user's shortcuts.vdf under `steam_root`/userdata, in directory order,
/// for the shortcut that starts Lutris game `game_id`. Never fails: files that are missing,
/// unreadable or damaged are passed over, as is a Steam root without userdata.
std::optional<ShortcutLocation> locate_lutris_shortcut(const std::string& steam_root,
                                                       std::int64_t game_id);

}  // namespace tarnwick::steam

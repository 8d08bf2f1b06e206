#pragma once
// Where a Lutris game's Steam shortcuts are: which users' shortcuts.vdf, which entries. Each
// Steam account on the device keeps shortcuts of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::steam {

struct ShortcutLocation {
  std::string vdf_path;                 ///< <steam root>/userdata/<user>/config/shortcuts.vdf
  std::string key;                      ///< the entry's key in that file's shortcuts map
  std::optional<std::uint32_t> app_id;  ///< the shortcut's app id, when it has one
  bool operator==(const ShortcutLocation&) const = default;
};

/// The shortcut that starts Lutris game `game_id` in the shortcuts.vdf at `vdf_path`. Nothing
/// when the file is missing, unreadable or damaged, or holds none.
std::optional<ShortcutLocation> locate_in_shortcuts_file(const std::string& vdf_path,
                                                         std::int64_t game_id);

/// The shortcut of the game in every user's shortcuts.vdf under `steam_root`/userdata, in path
/// order. Never fails: files that are missing, unreadable or damaged are passed over, as is a
/// Steam root without userdata.
std::vector<ShortcutLocation> locate_lutris_shortcuts(const std::string& steam_root,
                                                      std::int64_t game_id);

/// The userdata folder of the account Steam signs in with (the most recent of
/// config/loginusers.vdf), or nothing when that file does not say.
std::optional<std::string> signed_in_user_folder(const std::string& steam_root);

}  // namespace tarnwick::steam

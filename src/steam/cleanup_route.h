#pragma once
// How a removed game's Steam shortcut and collection entries are cleaned up.

#include <optional>
#include <string>

namespace tarnwick::steam {

/// "steam-ui" when the running client's debugging interface can be used, else "disk" when
/// Steam does not run (its files are safe to edit), else nothing: Steam runs and would
/// overwrite edited files, yet cannot be asked to do it itself.
std::optional<std::string> choose_cleanup_via(bool steam_is_running, bool cef_is_available);

}  // namespace tarnwick::steam

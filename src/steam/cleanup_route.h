#pragma once
// How a removed game's Steam shortcut and collection entries are cleaned up.

#include <optional>
#include <string_view>

namespace tarnwick::steam {

/// By editing Steam's files, or by asking the running client through its debugging interface.
enum class CleanupRoute { disk, steam_ui };

/// The route as the removal report writes it: "disk" or "steam-ui".
std::string_view wire_text(CleanupRoute route);

/// steam_ui when the running client's debugging interface can be used, else disk when Steam
/// does not run (its files are safe to edit), else nothing: Steam runs and would overwrite
/// edited files, yet cannot be asked to do it itself.
std::optional<CleanupRoute> choose_cleanup_via(bool steam_is_running, bool cef_is_available);

}  // namespace tarnwick::steam

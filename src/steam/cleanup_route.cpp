/*
 * Maps a cleanup route to its report text and picks the route from two facts: whether Steam runs,
 * and whether its debugging interface can be used.
 */
#include "steam/cleanup_route.h"

namespace tarnwick::steam {

std::string_view wire_text(CleanupRoute route) {
  switch (route) {
    case CleanupRoute::disk:
      return "disk";
    case CleanupRoute::steam_ui:
      return "steam-ui";
  }
  // Reached only for a value outside the two enumerators, which the switch otherwise covers.
  return "";
}

std::optional<CleanupRoute> choose_cleanup_via(bool steam_is_running, bool cef_is_available) {
  if (cef_is_available) return CleanupRoute::steam_ui;
  if (!steam_is_running) return CleanupRoute::disk;
  return std::nullopt;
}

}  // namespace tarnwick::steam

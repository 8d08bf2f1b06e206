#include "steam/cleanup_route.h"

namespace tarnwick::steam {

std::optional<std::string> choose_cleanup_via(bool steam_is_running, bool cef_is_available) {
  if (cef_is_available) return "steam-ui";
  if (!steam_is_running) return "disk";
  return std::nullopt;
}

}  // namespace tarnwick::steam

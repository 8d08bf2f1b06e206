/*
 * Checks all four combinations of the two inputs to choose_cleanup_via against the expected route.
 */
#include "steam/cleanup_route.h"

#include <gtest/gtest.h>

namespace tarnwick::steam {
namespace {

TEST(ChooseCleanupVia, FollowsSteamAndItsDebuggingPort) {
  struct Case {
    bool steam_is_running;
    bool cef_is_available;
    std::optional<std::string> via;
  };
  const Case cases[] = {
      {false, false, "disk"},
      {false, true, "steam-ui"},
      {true, true, "steam-ui"},
      {true, false, std::nullopt},
  };
  // A usable debugging interface wins even when Steam is reported as not running; only Steam
  // running without it gives no route.
  for (const Case& c : cases) {
    EXPECT_EQ(choose_cleanup_via(c.steam_is_running, c.cef_is_available), c.via)
        << "running " << c.steam_is_running << ", debugging port " << c.cef_is_available;
  }
}

}  // namespace
}  // namespace tarnwick::steam

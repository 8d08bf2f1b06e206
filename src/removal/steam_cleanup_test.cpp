#include "removal/steam_cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/devtools_stand_in.h"
#include "support/fake_proc.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/shortcuts_fixture.h"

namespace tarnwick::removal {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kLutrisId = 7;
// The shortcut's app id written into the fixture file, expected back from steam_route as
// shortcut_appid.
constexpr std::uint32_t kAppid = 3000000002u;

// The game has a shortcut; pgrep says whether Steam runs, and the process list holds Steam's web
// helper with a port that answers, or nothing.
TEST(SteamRoute, ChoosesTheCleanupFromSteamAndItsDebuggingPort) {
  struct Case {
    bool steam_running;
    bool debugging_port;
    std::optional<steam::CleanupRoute> via;
  };
  const Case cases[] = {
      {false, false, steam::CleanupRoute::disk},
      {false, true, steam::CleanupRoute::steam_ui},
      {true, true, steam::CleanupRoute::steam_ui},
      // Steam would overwrite edited files, yet cannot be asked to do it itself.
      {true, false, std::nullopt},
  };
  testing::Sandbox sandbox;
  testing::ShortcutsFile shortcuts;
  shortcuts.add(kAppid, "Foo", testing::lutris_launch_options(kLutrisId));
  const fs::path vdf =
      sandbox.write_file("steam/userdata/4242/config/shortcuts.vdf", shortcuts.bytes());
  testing::ScopedEnv env;
  env.prepend_path(sandbox.bin_dir());
  testing::DevToolsStandIn web_helper(
      {.list_body = R"([{"title": "SharedJSContext", "webSocketDebuggerUrl": "{ws}"}])"});

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "Steam running " << c.steam_running << ", debugging port " << c.debugging_port);
    // Mimics pgrep: a pid line and exit 0 while Steam runs, no output and exit 1 when it does not.
    sandbox.stand_in("pgrep", c.steam_running ? "4242\n" : "", c.steam_running ? 0 : 1);
    // A fresh process list for each case, so a web helper added by an earlier case does not carry
    // over.
    testing::FakeProc proc;
    if (c.debugging_port) {
      proc.add_process(
          77, {"steamwebhelper", "--remote-debugging-port=" + std::to_string(web_helper.port())});
    }
    const RemovalContext context{.steam_root = (sandbox.root() / "steam").string(),
                                 .cef = {.proc_dir = proc.path().string()}};
    // No started removal is passed, so no shortcut is skipped as belonging to another game.
    const SteamPlan found = steam_route(RemovalCandidate{.id = kLutrisId}, std::nullopt, context);
    EXPECT_EQ(found.running, c.steam_running);
    EXPECT_EQ(found.cef_available, c.debugging_port);
    EXPECT_EQ(found.cleanup_via, c.via);
    // With only one shortcut, its app id is chosen whether or not it matches the signed-in
    // account.
    EXPECT_EQ(found.shortcut_appid, kAppid);
    ASSERT_EQ(found.shortcuts.size(), 1u);
    EXPECT_EQ(found.shortcuts[0].vdf_path, vdf.string());
  }
}

}  // namespace
}  // namespace tarnwick::removal

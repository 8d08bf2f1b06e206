#include "steam/live_scripts.h"

#include <gtest/gtest.h>

#include "steam/cleanup_route.h"
#include "steam/steam_process.h"
#include "support/devtools_stand_in.h"
#include "support/fake_proc.h"
#include "support/headless_chromium.h"

namespace tarnwick::steam {
namespace {

using core::Json;
using namespace std::chrono_literals;

/// A shortcut app id has the top bit set; as signed 32 bits it is 3000000000 - 2^32.
constexpr std::uint32_t kAppid = 3000000000;
// kAppid minus 2^32: 3000000000 - 4294967296 = -1294967296, the first candidate the scripts
// receive for kAppid.
constexpr std::int64_t kSigned = -1294967296;

// Both scripts open and close with the same text, so one pair of checks covers both; only the
// candidates list depends on the id.
TEST(LiveScriptExpressions, InsertBothFormsOfTheAppIdBetweenTheFixedParts) {
  for (const std::string& expression :
       {remove_shortcut_expression(kAppid), remove_from_collections_expression(kAppid)}) {
    EXPECT_TRUE(expression.starts_with(
        "\n(async () => {\n  const candidates = [-1294967296, 3000000000];\n"))
        << expression;
    EXPECT_TRUE(expression.ends_with("\n})()\n")) << expression;
  }
  // Below 2^31 the signed and unsigned readings agree, so the same number appears twice.
  EXPECT_TRUE(remove_shortcut_expression(123).starts_with(
      "\n(async () => {\n  const candidates = [123, 123];\n"));
  // 0x7fffffff is the largest id whose two forms still agree: 2147483647 both times.
  EXPECT_TRUE(
      remove_from_collections_expression(0x7fffffff)
          .starts_with("\n(async () => {\n  const candidates = [2147483647, 2147483647];\n"));
  // 0x80000000 is the smallest id with a negative signed form: 2^31 read as signed 32 bits is
  // -2147483648.
  EXPECT_TRUE(
      remove_shortcut_expression(0x80000000)
          .starts_with("\n(async () => {\n  const candidates = [-2147483648, 2147483648];\n"));
}

// One script run: setup goes to the page's installSteam, result is the object the script must
// return, and calls is what window.steamCalls must hold afterwards.
struct LiveCase {
  const char* what;
  std::uint32_t appid;
  Json setup;
  Json result;
  Json calls;  ///< what the stand-ins recorded, in order
};

Json call(const char* name, Json args) { return {{"name", name}, {"args", std::move(args)}}; }

/// A real headless Chromium whose page holds stand-ins of Steam's objects; each case shapes
/// them first and reads back the calls they got afterwards.
class LiveScriptsWithChromium : public ::testing::Test {
 protected:
  // Waits up to 60 seconds for the browser's shared context; the test stops here if it never
  // appears.
  void SetUp() override {
    const auto ready = browser_.wait_for_shared_context(60s);
    ASSERT_TRUE(ready) << ready.error();
  }

  void install_steam(const Json& setup) {
    // The setup is inlined into the expression as JSON text, and the call is made without awaiting
    // a promise, unlike the live scripts. installSteam must answer true.
    ASSERT_EQ(cef_evaluate("installSteam(" + setup.dump() + ")", false, 5s, options()), Json(true));
  }

  // On a failed read the expectation fails and a null Json is returned, which cannot equal any
  // expected call array.
  Json steam_calls() {
    const auto calls = cef_evaluate("window.steamCalls", false, 5s, options());
    EXPECT_TRUE(calls) << calls.error();
    return calls.value_or(Json());
  }

  CefOptions options() const { return browser_.cef_options(); }

  using LiveScript = core::Result<Json> (*)(std::uint32_t, std::chrono::nanoseconds,
                                            const CefOptions&);

  /// Runs the script once per case, each on freshly shaped stand-ins.
  void expect_cases(const std::vector<LiveCase>& cases, LiveScript script) {
    // Every case's expected calls hold only its own calls, even after a case that logged some. So
    // installSteam must start a fresh log each time.
    for (const LiveCase& c : cases) {
      SCOPED_TRACE(c.what);
      install_steam(c.setup);
      // Each script gets a 15-second limit.
      EXPECT_EQ(script(c.appid, 15s, options()), c.result);
      EXPECT_EQ(steam_calls(), c.calls);
    }
  }

  // The fixture page defines installSteam and window.steamCalls, which the fixture's helpers
  // evaluate.
  testing::HeadlessChromium browser_{std::filesystem::path(TARNWICK_FIXTURES_DIR) /
                                     "steam_shared_context.html"};
};

// The cases trace the candidate order. The signed form is tried first. The unsigned form is tried
// only while the app store still lists the app. "removedAppid" is the form after which the app was
// gone. Without an app store, the first call counts. A throw ends the run with the error and no
// "via". An id below 2^31 gives a single candidate.
TEST_F(LiveScriptsWithChromium, RemoveShortcut) {
  const std::vector<LiveCase> cases = {
      {"no RemoveShortcut in this client",
       kAppid,
       {{"steamClient", false}},
       {{"ok", false}, {"error", "SteamClient.Apps.RemoveShortcut unavailable"}},
       Json::array()},
      {"the client keys the shortcut by the signed id",
       kAppid,
       {{"apps", {kAppid}}, {"shortcutKey", kSigned}},
       {{"ok", true}, {"removedAppid", kSigned}, {"tried", {kSigned}}, {"via", "steam-ui"}},
       {call("RemoveShortcut", {kSigned})}},
      {"the client keys the shortcut by the unsigned id",
       kAppid,
       {{"apps", {kAppid}}, {"shortcutKey", kAppid}},
       {{"ok", true}, {"removedAppid", kAppid}, {"tried", {kSigned, kAppid}}, {"via", "steam-ui"}},
       {call("RemoveShortcut", {kSigned}), call("RemoveShortcut", {kAppid})}},
      {"the shortcut stays",
       kAppid,
       {{"apps", {kAppid}}},
       {{"ok", false},
        {"error", "shortcut still present after RemoveShortcut"},
        {"tried", {kSigned, kAppid}},
        {"via", "steam-ui"}},
       {call("RemoveShortcut", {kSigned}), call("RemoveShortcut", {kAppid})}},
      {"no app store to check with: the first removal counts",
       kAppid,
       {{"appStore", false}, {"apps", {kAppid}}},
       {{"ok", true}, {"removedAppid", kSigned}, {"tried", {kSigned}}, {"via", "steam-ui"}},
       {call("RemoveShortcut", {kSigned})}},
      {"RemoveShortcut throws",
       kAppid,
       {{"apps", {kAppid}}, {"removeShortcutError", "locked"}},
       {{"ok", false}, {"error", "Error: locked"}, {"tried", {kSigned}}},
       {call("RemoveShortcut", {kSigned})}},
      {"an id below 2^31 has one form",
       4711,
       {{"apps", {4711}}, {"shortcutKey", 4711}},
       {{"ok", true}, {"removedAppid", 4711}, {"tried", {4711}}, {"via", "steam-ui"}},
       {call("RemoveShortcut", {4711})}},
  };
  expect_cases(cases, live_remove_shortcut);
}

// The collections mix both naming styles (id/name and m_strId/m_strName) and both list styles
// (allApps and m_rgApps). List entries appear as plain numbers or as objects keyed m_nAppId, appid
// or appId, next to entries that are not the game.
TEST_F(LiveScriptsWithChromium, RemoveFromCollections) {
  // Built-in collections that hold the game get no call and no entry in the result, as the
  // expected output below shows.
  const Json built_in_with_game = {
      {{"id", "local-install"}, {"dragDrop", true}, {"allApps", {kAppid}}},
      {{"id", "uncategorized"}, {"dragDrop", true}, {"allApps", {kAppid}}},
      {{"id", "type-music"}, {"dragDrop", true}, {"allApps", {kAppid}}}};
  Json collections = {
      {{"id", "favorite"},
       {"name", "Favourites"},
       {"dragDrop", true},
       {"allApps", {{{"m_nAppId", kAppid}}, 5, nullptr, 0}}},
      {{"m_strId", "uc-shooters"}, {"m_strName", "Shooters"}, {"m_rgApps", {kSigned, kSigned, 7}}},
      {{"id", "uc-broken"},
       {"name", "Broken"},
       {"dragDrop", true},
       {"removeAppsError", "locked"},
       {"allApps", {{{"appid", kAppid}}}}},
      {{"id", "uc-getter"},
       {"name", ""},
       {"dragDrop", true},
       {"throwingAllApps", true},
       {"m_rgApps", {{{"appId", kSigned}}}}},
      {{"id", "uc-other"}, {"name", "Other"}, {"allApps", {5, "6", {{"appid", "3000000000"}}}}},
      {{"id", ""}, {"name", "no id"}, {"allApps", {kAppid}}}};
  // Places the built-in collections between the second and third user collections, so they sit
  // among ones that do change.
  collections.insert(collections.begin() + 2, built_in_with_game.begin(), built_in_with_game.end());

  // In the mixed case, dragDrop collections are cleared with RemoveApps and the unsigned id.
  // uc-shooters, without dragDrop, goes through AddOrRemoveApp with the signed-id overview.
  // uc-broken's throw becomes an error and sets ok to false. uc-getter reports its id as its name
  // and falls back to m_rgApps. uc-other, which holds only 5, "6" and a string id, gets no call,
  // nor does the collection with an empty id.
  const std::vector<LiveCase> cases = {
      {"no collection store",
       kAppid,
       {{"collectionStore", false}},
       {{"ok", false}, {"error", "collectionStore unavailable"}},
       Json::array()},
      {"the game in no collection",
       kAppid,
       {{"apps", {kAppid}}, {"collections", {{{"id", "uc-x"}, {"name", "X"}, {"allApps", {5}}}}}},
       {{"ok", true},
        {"removedFrom", Json::array()},
        {"errors", Json::array()},
        {"via", "steam-ui"}},
       Json::array()},
      {"every kind of collection",
       kAppid,
       {{"apps", {kAppid}}, {"collections", collections}},
       {{"ok", false},
        {"removedFrom",
         {{{"id", "favorite"}, {"name", "Favourites"}, {"via", "RemoveApps"}},
          {{"id", "uc-shooters"}, {"name", "Shooters"}, {"via", "AddOrRemoveApp"}},
          {{"id", "uc-getter"}, {"name", "uc-getter"}, {"via", "RemoveApps"}}}},
        {"errors", {{{"id", "uc-broken"}, {"name", "Broken"}, {"error", "locked"}}}},
        {"error", "Broken: locked"},
        {"via", "steam-ui"}},
       {call("RemoveApps", {"favorite", {kAppid}}),
        call("AddOrRemoveApp", {{kSigned}, false, "uc-shooters"}),
        call("RemoveApps", {"uc-broken", {kAppid}}), call("RemoveApps", {"uc-getter", {kAppid}})}},
      {"no overviews without an app store",
       kAppid,
       {{"appStore", false},
        {"collections",
         {{{"id", "favorite"}, {"name", "Favourites"}, {"dragDrop", true}, {"allApps", {kAppid}}},
          {{"id", "uc-2"}, {"name", ""}, {"allApps", {kSigned, kAppid}}}}}},
       {{"ok", false},
        {"removedFrom", Json::array()},
        {"errors",
         {{{"id", "favorite"},
           {"name", "Favourites"},
           {"error", "no resolvable overview for 3000000000"}},
          {{"id", "uc-2"},
           {"name", "uc-2"},
           {"error", "no resolvable overview for -1294967296,3000000000"}}}},
        {"error",
         "Favourites: no resolvable overview for 3000000000; "
         "uc-2: no resolvable overview for -1294967296,3000000000"},
        {"via", "steam-ui"}},
       Json::array()},
      {"no way to change a plain collection",
       kAppid,
       {{"apps", {kAppid}},
        {"addOrRemoveApp", false},
        {"collections", {{{"id", "uc-3"}, {"name", "Three"}, {"allApps", {kAppid}}}}}},
       {{"ok", false},
        {"removedFrom", Json::array()},
        {"errors",
         {{{"id", "uc-3"}, {"name", "Three"}, {"error", "no resolvable overview for 3000000000"}}}},
        {"error", "Three: no resolvable overview for 3000000000"},
        {"via", "steam-ui"}},
       Json::array()},
  };
  expect_cases(cases, live_remove_from_collections);
}

// The fixture's browser must be running, with "steamwebhelper" in its command line, for both
// checks to hold.
TEST_F(LiveScriptsWithChromium, RunningBrowserRoutesTheCleanupThroughIt) {
  // The real pgrep finds the browser by its "steamwebhelper" command line.
  EXPECT_TRUE(steam_running());
  EXPECT_TRUE(cef_available(options()));
  // With Steam running and CEF reachable, the chosen route is the Steam UI.
  EXPECT_EQ(choose_cleanup_via(steam_running(), cef_available(options())), CleanupRoute::steam_ui);
}

TEST(LiveScripts, EvaluateTheScriptsAwaitingTheirPromises) {
  testing::DevToolsStandIn stand_in(
      {.list_body = R"([{"title": "SharedJSContext", "webSocketDebuggerUrl": "{ws}"}])",
       .frames = {{R"({"id":1,"result":{"result":{"type":"object","value":{"ok":true}}}})"}}});
  testing::FakeProc proc;
  proc.add_process(
      9, {"steamwebhelper", "--remote-debugging-port=" + std::to_string(stand_in.port())});
  const CefOptions options{.proc_dir = proc.path().string()};

  EXPECT_EQ(live_remove_shortcut(kAppid, 15s, options), (Json{{"ok", true}}));
  EXPECT_EQ(live_remove_from_collections(kAppid, 2500ms, options), (Json{{"ok", true}}));
  const auto messages = stand_in.messages();
  ASSERT_EQ(messages.size(), 2u);
  // The limit is sent in milliseconds (15s becomes 15000, 2500ms becomes 2500), and the full
  // expression goes out with awaitPromise and returnByValue set.
  EXPECT_EQ(Json::parse(messages[0])["params"],
            (Json{{"awaitPromise", true},
                  {"expression", remove_shortcut_expression(kAppid)},
                  {"returnByValue", true},
                  {"timeout", 15000}}));
  EXPECT_EQ(Json::parse(messages[1])["params"],
            (Json{{"awaitPromise", true},
                  {"expression", remove_from_collections_expression(kAppid)},
                  {"returnByValue", true},
                  {"timeout", 2500}}));
}

TEST(LiveScripts, PassOnTheEvaluationError) {
  // The target list answers HTTP 503, so no evaluation is sent; both functions must return that
  // failure text unchanged.
  testing::DevToolsStandIn stand_in({.list_status = 503});
  testing::FakeProc proc;
  proc.add_process(
      9, {"steamwebhelper", "--remote-debugging-port=" + std::to_string(stand_in.port())});
  const CefOptions options{.proc_dir = proc.path().string()};
  EXPECT_EQ(live_remove_shortcut(kAppid, 15s, options), core::fail("cef json/list HTTP 503"));
  EXPECT_EQ(live_remove_from_collections(kAppid, 15s, options),
            core::fail("cef json/list HTTP 503"));
}

}  // namespace
}  // namespace tarnwick::steam

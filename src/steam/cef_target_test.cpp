/*
 * Table-driven checks of target selection, debugger URL parsing and port range. Each case passes
 * its input through one function and compares the result with the expected value. On a mismatch it
 * prints the case's label or input. The cases pin down edge behaviour: the shared context wins
 * over an earlier Steam page, a chosen target without a URL ends the search, and a URL that merely
 * begins like a loopback address is refused.
 */
#include "steam/cef_target.h"

#include <gtest/gtest.h>

namespace tarnwick::steam {
namespace {

using core::Json;

// One selection case: a label printed on failure, the target list as JSON text, and the URL
// expected back, or nullopt when nothing should be chosen.
struct SelectCase {
  const char* what;
  const char* targets;
  std::optional<std::string> url;
};

// In the fourth case a bare string entry and a numeric title do not stop the search: the target
// titled 7 is still chosen by its steamloopback.host url.
TEST(SelectCefTarget, PrefersTheSharedContextThenASteamPage) {
  const std::vector<SelectCase> cases = {
      {"not an array", R"({"title": "SharedJSContext", "webSocketDebuggerUrl": "ws://a"})",
       std::nullopt},
      {"empty", "[]", std::nullopt},
      {"the shared context after a Steam page",
       R"([{"title": "Library", "url": "https://steamloopback.host/library",
            "webSocketDebuggerUrl": "ws://page"},
           {"title": "SharedJSContext", "url": "about:blank", "webSocketDebuggerUrl": "ws://shared"}])",
       "ws://shared"},
      {"a Steam page when no target is titled SharedJSContext",
       R"(["odd", {"title": "Other", "url": "https://example.org/"},
           {"title": 7, "url": "https://steamloopback.host/index.html",
            "webSocketDebuggerUrl": "ws://page"}])",
       "ws://page"},
      {"the shared context without a URL: the Steam page is not tried",
       R"([{"title": "SharedJSContext"},
           {"title": "Library", "url": "https://steamloopback.host/", "webSocketDebuggerUrl": "ws://page"}])",
       std::nullopt},
      {"a URL that is not a string", R"([{"title": "SharedJSContext", "webSocketDebuggerUrl": 1}])",
       std::nullopt},
      {"the title must match exactly",
       R"([{"title": "sharedjscontext", "webSocketDebuggerUrl": "ws://x"}])", std::nullopt},
  };
  // Every case runs even after one fails, and a failure names the case through its label.
  for (const SelectCase& c : cases) {
    EXPECT_EQ(select_cef_target(Json::parse(c.targets)), c.url) << c.what;
  }
}

struct UrlCase {
  const char* url;
  bool local;
};

// Only whether parts come back is checked here; the parts themselves are checked in the next test.
TEST(ParseLocalDebuggerUrl, AcceptsOnlyWebSocketsToThisMachine) {
  const std::vector<UrlCase> cases = {
      {"ws://127.0.0.1:9222/devtools/page/ABC", true},
      {"ws://localhost:8080/devtools/page/1", true},
      // A text-prefix check takes these for local; they name other hosts or carry user info.
      {"ws://127.0.0.1:80@attacker.example/devtools/page/1", false},
      {"ws://localhost:80@attacker.example/devtools/page/1", false},
      {"ws://127.0.0.1:9222.attacker.example/devtools/page/1", false},
      {"ws://user@127.0.0.1:9222/devtools/page/1", false},
      {"ws://@127.0.0.1:9222/devtools/page/1", false},
      {"ws://[::1]:9222/devtools/page/1", false},
      {"ws://127.0.0.2:9222/devtools/page/1", false},
      {"ws://127.1:9222/devtools/page/1", false},
      {"ws://LOCALHOST:9222/devtools/page/1", false},
      {"ws://127.0.0.1/devtools/page/1", false},
      {"ws://127.0.0.1:/devtools/page/1", false},
      {"wss://127.0.0.1:9222/devtools/page/1", false},
      {"http://127.0.0.1:9222/devtools/page/1", false},
      {"ws://127.0.0.1:9222 /devtools", false},
      {"", false},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(parse_local_debugger_url(c.url).has_value(), c.local) << c.url;
  }
}

TEST(ParseLocalDebuggerUrl, KeepsWhatTheRequestNeeds) {
  // The fragment is dropped from target, while the percent escape and the query are kept exactly
  // as written.
  const auto url = parse_local_debugger_url("ws://localhost:9222/devtools/page/A%20B?x=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, "9222");
  EXPECT_EQ(url->target, "/devtools/page/A%20B?x=1");

  // A port above 65535 still parses, because range is checked only by debugger_port; a URL with no
  // path gets the target "/".
  const auto bare = parse_local_debugger_url("ws://127.0.0.1:99999");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->port, "99999");
  EXPECT_EQ(bare->target, "/");
}

// The last case exceeds even 64 bits, so the port must be reported as out of range instead of
// wrapping, and the message repeats the port text as written.
TEST(DebuggerPort, IsANumberFromOneTo65535) {
  const std::vector<std::pair<std::string, core::Result<std::uint16_t>>> cases = {
      {"9222", 9222},
      {"65535", 65535},
      {"1", 1},
      {"0", core::fail("port 0 is out of range")},
      {"65536", core::fail("port 65536 is out of range")},
      {"99999999999999999999", core::fail("port 99999999999999999999 is out of range")},
  };
  for (const auto& [port, expected] : cases) {
    EXPECT_EQ(debugger_port({.host = "127.0.0.1", .port = port, .target = "/"}), expected) << port;
  }
}

}  // namespace
}  // namespace tarnwick::steam

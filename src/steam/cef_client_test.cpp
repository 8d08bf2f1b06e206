/*
 * Tests discovery of Steam's shared JavaScript context and evaluation in it, first against
 * DevToolsStandIn servers and then against a real headless Chromium. Helpers writes a /proc
 * directory of its own with one steamwebhelper process per server naming its port, and returns
 * CefOptions that look there with 300 ms limits. Most tests are case tables that start fresh
 * servers per case and check the returned value or error message. They also check what each server
 * received: HTTP request lines, WebSocket Origin headers and messages. Timing checks confirm that
 * hanging ports are awaited together rather than in turn.
 */
#include "steam/cef_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "steam/cef_debug_ports.h"
#include "support/devtools_stand_in.h"
#include "support/fake_proc.h"
#include "support/headless_chromium.h"

namespace tarnwick::steam {
namespace {

using core::Json;
using namespace std::chrono_literals;
using testing::DevToolsBehaviour;
using testing::DevToolsStandIn;
using testing::Ending;
using testing::StandInFrame;
using testing::UpgradeAnswer;

// The first entry is not the shared context, so selection must look past it. The second entry's
// "{ws}" comes back as the server's own page URL, as FindsTheSharedContextOnTheHelpersPort
// expects.
constexpr const char* kSharedContextList = R"([
  {"title": "Library", "url": "https://steamloopback.host/library",
   "webSocketDebuggerUrl": "ws://127.0.0.1:1/devtools/page/library"},
  {"title": "SharedJSContext", "url": "https://steamloopback.host/index.html",
   "webSocketDebuggerUrl": "{ws}"}])";

/// A target list whose shared context has the WebSocket URL `url`.
std::string list_pointing_at(const std::string& url) {
  // The entry holds only a title and a debugger URL. The cases using it fail at the later
  // localhost and port checks, which shows such an entry is already taken as the shared context.
  return core::to_json_text(
      Json::array({{{"title", "SharedJSContext"}, {"webSocketDebuggerUrl", url}}}));
}

/// A reply nested as deeply as a misbehaving peer may send: far too deep for recursive code.
std::string deeply_nested(std::string_view open = "[", std::string_view inner = "",
                          std::string_view close = "]") {
  // 300000 levels of opening and closing text, far beyond the 512-level limit that the expected
  // errors name.
  std::string text;
  for (int level = 0; level < 300000; ++level) text += open;
  text += inner;
  for (int level = 0; level < 300000; ++level) text += close;
  return text;
}

/// A /proc holding one Steam web helper per stand-in, each naming the stand-in's port, and
/// options that look there with short limits, so cases that wait for a deadline end quickly.
class Helpers {
 public:
  explicit Helpers(const std::vector<const DevToolsStandIn*>& stand_ins) {
    // Process ids start at 1001 and rise by one per server. Each command line carries
    // --remote-debugging-port with that server's port, the only place the port is given.
    int pid = 1000;
    for (const DevToolsStandIn* stand_in : stand_ins) {
      proc_.add_process(++pid, {"/opt/steam/steamwebhelper", "-lang=en_US",
                                "--remote-debugging-port=" + std::to_string(stand_in->port())});
    }
  }

  CefOptions options() const {
    // Both limits are 300 ms, so cases that wait for a timeout end quickly. Tests that need a
    // longer wait override list_timeout.
    return {.proc_dir = proc_.path().string(), .list_timeout = 300ms, .connect_timeout = 300ms};
  }

 private:
  testing::FakeProc proc_;
};

/// The error's message is `expected` with "{port}" replaced; a trailing "*" accepts any rest.
void expect_error(const core::Error& error, std::string expected, std::uint16_t port) {
  const std::string& actual = error.message();
  if (const auto at = expected.find("{port}"); at != std::string::npos) {
    expected.replace(at, 6, std::to_string(port));
  }
  if (expected.ends_with('*')) {
    expected.pop_back();
    EXPECT_TRUE(actual.starts_with(expected)) << actual << "\ndoes not start with " << expected;
  } else {
    EXPECT_EQ(actual, expected);
  }
}

TEST(CefDiscovery, FindsTheSharedContextOnTheHelpersPort) {
  DevToolsStandIn stand_in({.list_body = kSharedContextList});
  const Helpers helpers({&stand_in});
  EXPECT_EQ(discover_cef_target(helpers.options()), stand_in.page_url());
  EXPECT_TRUE(cef_available(helpers.options()));
  // There are two list requests because discover_cef_target and cef_available each run discovery
  // afresh, with nothing cached between calls.
  EXPECT_EQ(stand_in.requests(), (std::vector<std::string>{"GET /json/list", "GET /json/list"}));
}

TEST(CefDiscovery, ReportsWhyAPortDidNotServe) {
  struct Case {
    DevToolsBehaviour behaviour;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{.answer_list = false}, "cef json/list: The socket was closed due to a timeout"},
      {{.list_status = 500, .list_body = kSharedContextList}, "cef json/list HTTP 500"},
      {{.list_status = 302, .list_body = kSharedContextList}, "cef json/list HTTP 302"},
      {{.list_body = "<html>not json</html>"}, "cef json/list body: [json.exception.parse_error*"},
      {{.list_body = "[80e6704]"},
       "cef json/list body: [json.exception.out_of_range.406] number overflow*"},
      {{.list_body = deeply_nested()}, "cef json/list body: nested deeper than 512 levels"},
      {{.list_body = "[]"}, "no SharedJSContext on 127.0.0.1:{port}"},
      {{.list_body =
            R"([{"title": "Other", "url": "about:blank", "webSocketDebuggerUrl": "{ws}"}])"},
       "no SharedJSContext on 127.0.0.1:{port}"},
      {{.list_body = list_pointing_at("ws://127.0.0.1:80@attacker.example/devtools/page/1")},
       "cef websocket is not localhost"},
      {{.list_body = list_pointing_at("ws://[::1]:9222/devtools/page/1")},
       "cef websocket is not localhost"},
      {{.list_body = list_pointing_at("ws://127.0.0.1.attacker.example:9222/devtools/page/1")},
       "cef websocket is not localhost"},
      {{.list_body = list_pointing_at("ws://127.0.0.1:9/devtools/page/1")},
       "cef websocket is not on port {port}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    DevToolsStandIn stand_in(c.behaviour);
    const Helpers helpers({&stand_in});
    const auto found = discover_cef_target(helpers.options());
    ASSERT_FALSE(found);
    expect_error(found.error(), c.error, stand_in.port());
    // cef_available runs its own discovery and must agree with the failure.
    EXPECT_FALSE(cef_available(helpers.options()));
  }
}

TEST(CefDiscovery, TriesEveryPortAndReportsTheLastError) {
  DevToolsStandIn declining({.list_status = 404});
  DevToolsStandIn empty({.list_body = "[]"});
  const Helpers both({&declining, &empty});
  // Ports are tried in ascending order, so the error reported is that of the higher port,
  // whichever server got it.
  const auto& last = declining.port() > empty.port() ? declining : empty;
  const auto found = discover_cef_target(both.options());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), &last == &declining ? "cef json/list HTTP 404"
                                                         : "no SharedJSContext on 127.0.0.1:" +
                                                               std::to_string(empty.port()));
  // Each port is asked exactly once, including the one whose answer fails.
  EXPECT_EQ(declining.requests().size(), 1u);
  EXPECT_EQ(empty.requests().size(), 1u);

  // With a serving port beside the declining one, discovery succeeds whatever order the two ports
  // fall in.
  DevToolsStandIn serving({.list_body = kSharedContextList});
  const Helpers with_one_serving({&declining, &serving});
  EXPECT_EQ(discover_cef_target(with_one_serving.options()), serving.page_url());
}

// Ports that accept and never answer cost the time limit once together, not once each.
TEST(CefDiscovery, WaitsForHangingPortsOnlyOnce) {
  // Two seconds per port: five hanging ports asked in turn would take ten.
  constexpr auto kLimit = 2s;
  std::vector<std::unique_ptr<DevToolsStandIn>> hanging;
  std::vector<const DevToolsStandIn*> stand_ins;
  for (int i = 0; i < 5; ++i) {
    hanging.push_back(std::make_unique<DevToolsStandIn>(DevToolsBehaviour{.answer_list = false}));
    stand_ins.push_back(hanging.back().get());
  }
  DevToolsStandIn serving({.list_body = kSharedContextList});
  struct Case {
    const char* what;
    bool with_serving;
    core::Result<std::string> found;
  };
  const std::vector<Case> cases = {
      {"every port hangs", false,
       core::fail("cef json/list: The socket was closed due to a timeout")},
      {"one port serves as well", true, serving.page_url()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The serving server is added only for the second case, and it joins the same five hanging
    // servers.
    if (c.with_serving) stand_ins.push_back(&serving);
    const Helpers helpers(stand_ins);
    CefOptions options = helpers.options();
    options.list_timeout = kLimit;
    const auto start = std::chrono::steady_clock::now();
    // In the second case the serving port wins, although the five others still hang.
    EXPECT_EQ(discover_cef_target(options), c.found);
    // One after another they would take five times the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * kLimit);
  }
  // Each hanging server gets two requests, one per case, since every discovery asks every port
  // again.
  for (const auto& stand_in : hanging) EXPECT_EQ(stand_in->requests().size(), 2u);
}

TEST(CefDiscovery, WithoutPortsNothingIsTried) {
  // This is the error discover_on starts from, returned unchanged when there is no port to try.
  EXPECT_EQ(discover_cef_target_on({}), core::fail("no steam cef debug port"));
}

// Needs Steam's default port for itself; skipped when something else holds it.
TEST(CefDiscovery, TriesSteamsDefaultPortWhenNoHelperNamesOne) {
  std::unique_ptr<DevToolsStandIn> stand_in;
  try {
    // The server listens on kDefaultCefDebugPort itself. A std::system_error from taking that port
    // skips the test instead of failing it.
    stand_in = std::make_unique<DevToolsStandIn>(DevToolsBehaviour{.list_body = kSharedContextList},
                                                 kDefaultCefDebugPort);
  } catch (const std::system_error& error) {
    GTEST_SKIP() << "port 8080 is taken: " << error.what();
  }
  // No helper process names any port, so discovery can only succeed through the default port.
  const Helpers none({});
  EXPECT_EQ(discover_cef_target(none.options()), stand_in->page_url());
}

TEST(CefEvaluate, SendsOneEvaluationRequestWithTheBrowsersOrigin) {
  DevToolsStandIn stand_in(
      {.list_body = kSharedContextList,
       .frames = {{R"({"id":1,"result":{"result":{"type":"number","value":2}}})"}}});
  const Helpers helpers({&stand_in});
  // The expression holds a quote and a backslash to check JSON escaping. The limit of 1500 ms plus
  // 999 µs is truncated to whole milliseconds, giving "timeout":1500.
  EXPECT_EQ(cef_evaluate("1 + \"\\n\"", false, 1500ms + 999us, helpers.options()), Json(2));
  // The first request is the list, and the second is the WebSocket upgrade to the page path taken
  // from the listed URL.
  EXPECT_EQ(stand_in.requests(),
            (std::vector<std::string>{"GET /json/list", "GET /devtools/page/stand-in"}));
  // The handshake carries exactly one Origin header, the loopback origin the client sets.
  EXPECT_EQ(stand_in.origins(), std::vector<std::string>{"http://127.0.0.1"});
  // Exactly one message is sent, with its parameters in key order, returnByValue true and id 1,
  // the id whose reply the client waits for.
  EXPECT_EQ(stand_in.messages(),
            std::vector<std::string>{
                R"({"id":1,"method":"Runtime.evaluate","params":{"awaitPromise":false,)"
                R"("expression":"1 + \"\\n\"","returnByValue":true,"timeout":1500}})"});
}

// Whatever answers the list may send the connection to any other local port, where another
// program could reply in the browser's name.
TEST(CefEvaluate, ConnectsOnlyToTheProbedPort) {
  DevToolsStandIn elsewhere(
      {.frames = {{R"({"id":1,"result":{"result":{"type":"object","value":{"ok":true}}}})"}}});
  DevToolsStandIn listing({.list_body = list_pointing_at(elsewhere.page_url())});
  const Helpers helpers({&listing});
  // The list names a URL on another server's port, so evaluation fails before any connection. The
  // listing server sees only the list request and the other server sees none.
  EXPECT_EQ(cef_evaluate("1", true, 400ms, helpers.options()),
            core::fail("cef websocket is not on port " + std::to_string(listing.port())));
  EXPECT_EQ(listing.requests(), std::vector<std::string>{"GET /json/list"});
  EXPECT_EQ(elsewhere.requests(), std::vector<std::string>{});
}

TEST(CefEvaluate, ReadsTheReplyToItsRequest) {
  struct Case {
    const char* what;
    std::vector<StandInFrame> frames;
    Ending ending;
    core::Result<Json> result;
  };
  const StandInFrame event{R"({"method":"Runtime.consoleAPICalled","params":{}})"};
  const StandInFrame other_id{R"({"id":2,"result":{"result":{"value":"not ours"}}})"};
  const StandInFrame ok_reply{
      R"({"id":1,"result":{"result":{"type":"object","value":{"ok":true}}}})"};
  // Frames that are not the reply to id 1 are skipped: events, id 2, an id given as a string, a
  // fraction or a negative, a top-level array, and the right reply sent as a binary frame. Errors
  // in the reply itself are reported, including a protocol error rendered as JSON text and an
  // exception that falls back to its text when its description is not a string. Malformed JSON
  // fails at once, even after a skipped event. A close frame and a hang-up both count as closed,
  // and silence ends at the 400 ms evaluation limit.
  const std::vector<Case> cases = {
      {"events, other ids, ids of other types and binary frames are skipped",
       {event,
        other_id,
        {R"({"id":"1","result":{"result":{"value":0}}})"},
        {R"({"id":1.5})"},
        {R"({"id":-1})"},
        {R"([1])"},
        {R"({"id":1,"result":{"result":{"value":"binary"}}})", StandInFrame::Kind::binary},
        ok_reply},
       Ending::silence,
       Json{{"ok", true}}},
      {"a null value",
       {{R"({"id":1,"result":{"result":{"type":"object","value":null}}})"}},
       Ending::silence,
       Json(nullptr)},
      {"a protocol error",
       {{R"({"id":1,"error":{"message":"Invalid parameters","code":-32602}})"}},
       Ending::silence,
       core::fail(R"(cef evaluate: {"code":-32602,"message":"Invalid parameters"})")},
      {"an exception with a description",
       {{R"({"id":1,"result":{"result":{"type":"object"},"exceptionDetails":{"text":"Uncaught",)"
         R"("exception":{"description":"Error: boom\n    at <anonymous>:1:7"}}}})"}},
       Ending::silence,
       core::fail("cef js: Error: boom\n    at <anonymous>:1:7")},
      {"an exception with a text only",
       {{R"({"id":1,"result":{"exceptionDetails":{"text":"Uncaught","exception":{"description":7}}}})"}},
       Ending::silence,
       core::fail("cef js: Uncaught")},
      {"no value",
       {{R"({"id":1,"result":{"result":{"type":"undefined"}}})"}},
       Ending::silence,
       core::fail("cef evaluate returned no value")},
      {"a result that is not an object",
       {{R"({"id":1,"result":"odd"})"}},
       Ending::silence,
       core::fail("cef evaluate returned no value")},
      {"a text that is not JSON",
       {event, {"{not json"}},
       Ending::silence,
       core::fail("cef ws json: [json.exception.parse_error*")},
      {"a number beyond a double",
       {{R"({"id":1,"result":{"result":{"value":11111111111111111112.888e1111111}}})"}},
       Ending::silence,
       core::fail("cef ws json: [json.exception.out_of_range.406] number overflow*")},
      {"an error nested too deeply",
       {{R"({"id":1,"error":)" + deeply_nested("{\"a\":", "1", "}") + "}"}},
       Ending::silence,
       core::fail("cef ws json: nested deeper than 512 levels")},
      {"a value nested too deeply",
       {{R"({"id":1,"result":{"result":{"value":)" + deeply_nested() + "}}}"}},
       Ending::silence,
       core::fail("cef ws json: nested deeper than 512 levels")},
      {"a close frame before the reply", {event}, Ending::close_frame, core::fail("cef ws closed")},
      {"a hang-up before the reply", {event}, Ending::hang_up, core::fail("cef ws closed")},
      {"a frame with a reserved opcode",
       {{std::string("\x83\x00", 2), StandInFrame::Kind::raw_bytes}},
       Ending::hang_up,
       core::fail("cef ws read: *")},
      // The client answers a broken frame with a close frame and waits for the peer.
      {"a frame with a reserved opcode, then silence",
       {{std::string("\x83\x00", 2), StandInFrame::Kind::raw_bytes}},
       Ending::silence,
       core::fail("cef evaluate timeout")},
      {"silence", {event, other_id}, Ending::silence, core::fail("cef evaluate timeout")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevToolsStandIn stand_in(
        {.list_body = kSharedContextList, .frames = c.frames, .ending = c.ending});
    const Helpers helpers({&stand_in});
    // Each case awaits a promise and gives the reply 400 ms, while discovery and connection still
    // use the helpers' 300 ms limits.
    const auto result = cef_evaluate("expression", true, 400ms, helpers.options());
    // Successes are compared exactly. Failures are compared by message, so a trailing "*" in the
    // expected text can accept a varying library message.
    if (c.result) {
      EXPECT_EQ(result, c.result);
    } else {
      ASSERT_FALSE(result) << result->dump();
      expect_error(result.error(), c.result.error().message(), stand_in.port());
    }
  }
}

TEST(CefEvaluate, ReportsFailuresBeforeTheReply) {
  struct Case {
    const char* what;
    DevToolsBehaviour behaviour;
    std::string expression;
    std::string error;
  };
  // Port 99999 and port 0 are both rejected as not the probed port, and "localhost" passes the
  // local check in the port-zero case. A declined handshake gives the library's reason, and an
  // unanswered one ends at the 300 ms connect limit. The stalled peer makes an 8 MiB send (8 << 20
  // bytes) run into the same connection deadline, which covers sending too.
  const std::vector<Case> cases = {
      {"no shared context", {.list_body = "[]"}, "1", "no SharedJSContext on 127.0.0.1:{port}"},
      {"a port out of range",
       {.list_body = list_pointing_at("ws://127.0.0.1:99999/devtools/page/1")},
       "1",
       "cef websocket is not on port {port}"},
      {"port zero",
       {.list_body = list_pointing_at("ws://localhost:0/devtools/page/1")},
       "1",
       "cef websocket is not on port {port}"},
      {"a declined handshake",
       {.list_body = kSharedContextList, .upgrade = UpgradeAnswer::decline},
       "1",
       "cef ws connect: The WebSocket handshake was declined by the remote peer"},
      {"an unanswered handshake",
       {.list_body = kSharedContextList, .upgrade = UpgradeAnswer::silence},
       "1",
       "cef ws connect timeout"},
      // Far more than the socket buffers hold, so the write waits for a reader that never comes.
      {"a peer that reads nothing",
       {.list_body = kSharedContextList, .upgrade = UpgradeAnswer::stall},
       std::string(8 << 20, 'x'),
       "cef ws send: The socket was closed due to a timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevToolsStandIn stand_in(c.behaviour);
    const Helpers helpers({&stand_in});
    // Each case fails before any reply could arrive, so the 400 ms reply limit plays no part.
    const auto result = cef_evaluate(c.expression, true, 400ms, helpers.options());
    ASSERT_FALSE(result) << result->dump();
    expect_error(result.error(), c.error, stand_in.port());
  }
}

/// A real headless Chromium showing the stand-in shared context page.
class CefClientWithChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits up to 60 s for the browser to load the shared context page before each test runs, and
    // stops the test if it never does.
    const auto ready = browser_.wait_for_shared_context(60s);
    ASSERT_TRUE(ready) << ready.error();
  }

  testing::HeadlessChromium browser_{std::filesystem::path(TARNWICK_FIXTURES_DIR) /
                                     "steam_shared_context.html"};
};

TEST_F(CefClientWithChromium, FindsTheBrowserThroughItsCommandLine) {
  // cef_debug_ports, using the default /proc, must list the browser's port, found from the
  // browser's own command line.
  const auto ports = cef_debug_ports();
  EXPECT_NE(std::ranges::find(ports, browser_.port()), ports.end());
  const auto url = discover_cef_target(browser_.cef_options());
  ASSERT_TRUE(url) << url.error();
  EXPECT_TRUE(
      url->starts_with("ws://127.0.0.1:" + std::to_string(browser_.port()) + "/devtools/page/"))
      << *url;
}

TEST_F(CefClientWithChromium, EvaluatesExpressions) {
  struct Case {
    const char* expression;
    bool await_promise;
    core::Result<Json> result;
  };
  // The undefined property is absent from the returned object, and a promise evaluated without
  // awaiting comes back as an empty object. undefined yields no value. Thrown errors and rejected
  // promises give their description with its stack line, and a syntax error gives its message.
  const std::vector<Case> cases = {
      {"1 + 2", false, Json(3)},
      {"({ ok: true, list: [1, 'two'], nothing: null, gone: undefined })", false,
       Json{{"ok", true}, {"list", {1, "two"}}, {"nothing", nullptr}}},
      {"null", false, Json(nullptr)},
      {"document.title", false, Json("SharedJSContext")},
      {"new Promise((resolve) => setTimeout(() => resolve({ ok: true }), 50))", true,
       Json{{"ok", true}}},
      {"Promise.resolve(5)", false, Json::object()},
      {"undefined", false, core::fail("cef evaluate returned no value")},
      {"throw new Error('boom')", false, core::fail("cef js: Error: boom\n    at <anonymous>:1:7")},
      {"Promise.reject(new TypeError('nope'))", true,
       core::fail("cef js: TypeError: nope\n    at <anonymous>:1:16")},
      {"(", false, core::fail("cef js: SyntaxError: Unexpected end of input")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cef_evaluate(c.expression, c.await_promise, 5s, browser_.cef_options()), c.result)
        << c.expression;
  }
}

TEST_F(CefClientWithChromium, GivesUpOnAPromiseThatNeverSettles) {
  // The 300 ms limit passes while the promise never settles, yet the next call on the same browser
  // still gets its answer.
  EXPECT_EQ(cef_evaluate("new Promise(() => {})", true, 300ms, browser_.cef_options()),
            core::fail("cef evaluate timeout"));
  // The browser is still usable afterwards.
  EXPECT_EQ(cef_evaluate("40 + 2", false, 5s, browser_.cef_options()), Json(42));
}

}  // namespace
}  // namespace tarnwick::steam

/*
 * Chooses which debugging target to attach to and checks that its WebSocket address points at this
 * machine. select_cef_target picks an entry from the JSON target list and returns its address.
 * parse_local_debugger_url splits that address into host, port text and request target.
 * debugger_port then turns the port text into a number, so an address can pass the second step and
 * still fail the third.
 */
#include "steam/cef_target.h"

#include <algorithm>
#include <boost/url/parse.hpp>

#include "core/decimal.h"
#include "core/json_members.h"

namespace tarnwick::steam {
namespace {

bool is_shared_context(const core::Json& target) {
  return core::string_member(target, "title") == "SharedJSContext";
}

bool is_steam_page(const core::Json& target) {
  const auto url = core::string_member(target, "url");
  return url && url->find(kSteamLoopbackHost) != std::string::npos;
}

}  // namespace

std::optional<std::string> select_cef_target(const core::Json& targets) {
  if (!targets.is_array() || targets.empty()) return std::nullopt;
  // A target titled "SharedJSContext" wins even over an earlier Steam page; if it has no
  // webSocketDebuggerUrl the result is empty, with no fallback to a page.
  auto chosen = std::ranges::find_if(targets, is_shared_context);
  if (chosen == targets.end()) chosen = std::ranges::find_if(targets, is_steam_page);
  if (chosen == targets.end()) return std::nullopt;
  return core::string_member(*chosen, "webSocketDebuggerUrl");
}

std::optional<LocalDebuggerUrl> parse_local_debugger_url(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const std::string_view host = parsed->encoded_host();
  const std::string_view path = parsed->encoded_path();
  // Boost.URL 1.81 lets a path that does not start with "/" follow the port, which would take
  // "ws://127.0.0.1:9222.example/" for port 9222 of 127.0.0.1: refused as malformed.
  if (parsed->scheme() != "ws" || parsed->has_userinfo() ||
      (host != "127.0.0.1" && host != "localhost") || !parsed->has_port() ||
      parsed->port().empty() || !(path.empty() || path.starts_with('/'))) {
    return std::nullopt;
  }
  const std::string_view target = parsed->encoded_target();
  return LocalDebuggerUrl{.host = std::string(host),
                          .port = std::string(parsed->port()),
                          .target = target.empty() ? "/" : std::string(target)};
}

core::Result<std::uint16_t> debugger_port(const LocalDebuggerUrl& url) {
  const auto port = core::parse_unsigned_decimal(url.port);
  if (!port || *port == 0 || *port > 65535)
    return core::fail("port " + url.port + " is out of range");
  return static_cast<std::uint16_t>(*port);
}

}  // namespace tarnwick::steam

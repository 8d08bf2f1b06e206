#pragma once
// Choosing Steam's shared JavaScript context from the debugging interface's target list, and
// the check that its WebSocket URL leads to this machine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::steam {

/// The host under which the Steam client serves its own pages; their target `url`s contain it.
inline constexpr std::string_view kSteamLoopbackHost = "steamloopback.host";

/// The `webSocketDebuggerUrl` of the first target titled "SharedJSContext", or else of the
/// first target whose `url` contains the Steam loopback host. Nothing when the list is not a
/// non-empty array, no target qualifies, or the chosen one has no URL (the other candidate is
/// not tried then).
std::optional<std::string> select_cef_target(const core::Json& targets);

/// A debugger URL that names this machine, split into what the WebSocket request needs.
struct LocalDebuggerUrl {
  std::string host;    ///< "127.0.0.1" or "localhost", for the Host header only
  std::string port;    ///< the port as written: digits, not yet checked for range
  std::string target;  ///< path and query; "/" when the URL has neither
};

/// The URL's parts when it is a "ws" URL without user information whose host is exactly
/// "127.0.0.1" or "localhost" and that gives a port; nothing otherwise. The URL is parsed,
/// not compared as text, so "ws://127.0.0.1:80@elsewhere/" names the host "elsewhere".
std::optional<LocalDebuggerUrl> parse_local_debugger_url(std::string_view url);

/// The URL's port as a number from 1 to 65535, or "port <as written> is out of range".
core::Result<std::uint16_t> debugger_port(const LocalDebuggerUrl& url);

}  // namespace tarnwick::steam

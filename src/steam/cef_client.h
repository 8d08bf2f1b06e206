#pragma once
// The client of the Steam client's browser debugging interface (the Chrome DevTools Protocol):
// finds Steam's shared JavaScript context on a local port and evaluates expressions in it.
// Every call runs its own single-threaded Asio runtime on the calling thread, repeats the
// discovery, and ends within its time limits; nothing is cached between calls.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json_output.h"
#include "steam/cef_debug_ports.h"

namespace tarnwick::steam {

/// Where the client looks for debugging ports, and its fixed time limits. Only tests change
/// the defaults.
struct CefOptions {
  std::string proc_dir = kProcDir;
  std::chrono::milliseconds list_timeout{4000};     ///< the HTTP requests for /json/list, together
  std::chrono::milliseconds connect_timeout{8000};  ///< TCP connection and WebSocket handshake
};

/// The WebSocket debugger URL of Steam's shared JavaScript context. Every port of
/// cef_debug_ports is asked on 127.0.0.1 at once, within one list_timeout for all; the first
/// port, ascending, that lists a local URL naming that same port wins, and the error of the
/// last port is returned when none does.
core::Result<std::string> discover_cef_target(const CefOptions& options = {});

/// The same search over the given ports, preferred in their order; "no steam cef debug port"
/// for none.
core::Result<std::string> discover_cef_target_on(const std::vector<std::uint16_t>& ports,
                                                 const CefOptions& options = {});

/// Whether discover_cef_target succeeds now.
bool cef_available(const CefOptions& options = {});

/// Evaluates `expression` in the shared context with "Runtime.evaluate" (by value, awaiting a
/// promise when `await_promise`) and returns the result's value, of any JSON type. Waits at
/// most `limit` for the reply after sending the request.
core::Result<core::Json> cef_evaluate(std::string_view expression, bool await_promise,
                                      std::chrono::nanoseconds limit,
                                      const CefOptions& options = {});

}  // namespace tarnwick::steam

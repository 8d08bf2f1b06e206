#include "steam/cef_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <exception>
#include <optional>

#include "steam/cef_messages.h"
#include "steam/cef_target.h"

namespace tarnwick::steam {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;
using core::Json;

using Clock = std::chrono::steady_clock;
using Socket = asio::ip::tcp::socket;
using WebSocket = websocket::stream<Socket>;

/// Runs one asynchronous operation on `socket` to its end on the call's own runtime and
/// returns its outcome, or beast::error::timeout when `deadline` passes first: the socket is
/// closed then, which also ends what a library does on its own inside the operation (such as
/// waiting for the peer during a WebSocket close).
template <class Start>
error_code complete(asio::io_context& runtime, Socket& socket, Clock::time_point deadline,
                    Start start) {
  error_code outcome;
  bool finished = false;
  bool timed_out = false;
  asio::steady_timer timer(runtime, deadline);
  timer.async_wait([&](error_code error) {
    if (error || finished) return;
    timed_out = true;
    error_code ignored;
    socket.close(ignored);
  });
  start([&](error_code error, auto&&...) {
    outcome = error;
    finished = true;
    timer.cancel();
  });
  runtime.restart();
  runtime.run();
  return timed_out ? error_code(beast::error::timeout) : outcome;
}

/// Never a name lookup: every connection goes to the IPv4 loopback address.
asio::ip::tcp::endpoint loopback(std::uint16_t port) {
  return {asio::ip::address_v4::loopback(), port};
}

/// GET http://127.0.0.1:{port}/json/list, parsed.
std::expected<Json, std::string> fetch_target_list(asio::io_context& runtime, std::uint16_t port,
                                                   const CefOptions& options) {
  Socket socket(runtime);
  const auto deadline = Clock::now() + options.list_timeout;
  http::request<http::empty_body> request{http::verb::get, "/json/list", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  error_code error = complete(runtime, socket, deadline,
                              [&](auto done) { socket.async_connect(loopback(port), done); });
  if (!error) {
    error = complete(runtime, socket, deadline,
                     [&](auto done) { http::async_write(socket, request, done); });
  }
  if (!error) {
    error = complete(runtime, socket, deadline,
                     [&](auto done) { http::async_read(socket, buffer, response, done); });
  }
  if (error) return std::unexpected("cef json/list: " + error.message());
  const unsigned status = response.result_int();
  if (status < 200 || status > 299) {
    return std::unexpected("cef json/list HTTP " + std::to_string(status));
  }
  auto targets = parse_devtools_json(response.body());
  if (!targets) return std::unexpected("cef json/list body: " + targets.error());
  return targets;
}

std::expected<std::string, std::string> target_on_port(asio::io_context& runtime,
                                                       std::uint16_t port,
                                                       const CefOptions& options) {
  const auto targets = fetch_target_list(runtime, port, options);
  if (!targets) return std::unexpected(targets.error());
  auto url = select_cef_target(*targets);
  if (!url) return std::unexpected("no SharedJSContext on 127.0.0.1:" + std::to_string(port));
  if (!parse_local_debugger_url(*url)) return std::unexpected("cef websocket is not localhost");
  return std::move(*url);
}

std::expected<std::string, std::string> discover_on(asio::io_context& runtime,
                                                    const std::vector<std::uint16_t>& ports,
                                                    const CefOptions& options) {
  std::string last_error = "no steam cef debug port";
  for (const std::uint16_t port : ports) {
    auto url = target_on_port(runtime, port, options);
    if (url) return url;
    last_error = std::move(url.error());
  }
  return std::unexpected(std::move(last_error));
}

std::string evaluation_request(std::string_view expression, bool await_promise,
                               std::chrono::nanoseconds limit) {
  const auto limit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
  return core::to_json_text(Json{{"id", 1},
                                 {"method", "Runtime.evaluate"},
                                 {"params",
                                  {{"awaitPromise", await_promise},
                                   {"expression", expression},
                                   {"returnByValue", true},
                                   {"timeout", limit_ms}}}});
}

std::expected<void, std::string> open_websocket(asio::io_context& runtime, WebSocket& socket,
                                                const LocalDebuggerUrl& url, std::uint16_t port,
                                                Clock::time_point deadline) {
  socket.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    request.set(http::field::origin, "http://127.0.0.1");
  }));
  Socket& tcp = socket.next_layer();
  error_code error = complete(runtime, tcp, deadline,
                              [&](auto done) { tcp.async_connect(loopback(port), done); });
  if (!error) {
    error = complete(runtime, tcp, deadline, [&](auto done) {
      socket.async_handshake(url.host + ":" + url.port, url.target, done);
    });
  }
  if (error == beast::error::timeout) return std::unexpected("cef ws connect timeout");
  if (error) return std::unexpected("cef ws connect: " + error.message());
  return {};
}

/// Reads messages until the reply to request 1 arrives or the deadline passes; events and
/// replies to other requests are skipped.
std::expected<Json, std::string> await_reply(asio::io_context& runtime, WebSocket& socket,
                                             std::chrono::nanoseconds limit) {
  const auto deadline = Clock::now() + limit;
  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    const error_code error = complete(runtime, socket.next_layer(), deadline,
                                      [&](auto done) { socket.async_read(buffer, done); });
    if (error == beast::error::timeout) return std::unexpected("cef evaluate timeout");
    if (error == websocket::error::closed || error == asio::error::eof) {
      return std::unexpected("cef ws closed");
    }
    if (error) return std::unexpected("cef ws read: " + error.message());
    if (!socket.got_text()) continue;
    if (auto reply = evaluation_reply(beast::buffers_to_string(buffer.data()))) return *reply;
  }
}

std::expected<Json, std::string> evaluate_on(asio::io_context& runtime,
                                             std::string_view expression, bool await_promise,
                                             std::chrono::nanoseconds limit,
                                             const CefOptions& options) {
  const auto discovered = discover_on(runtime, cef_debug_ports(options.proc_dir), options);
  if (!discovered) return std::unexpected(discovered.error());
  // Discovery accepted only URLs that parse as local ones.
  const LocalDebuggerUrl url = *parse_local_debugger_url(*discovered);
  const auto port = debugger_port(url);
  if (!port) return std::unexpected("cef ws request: " + port.error());

  WebSocket socket(runtime);
  // Sending a message that the peer's buffers cannot take waits for the peer, so the send
  // stays within the connection's time limit too.
  const auto connect_deadline = Clock::now() + options.connect_timeout;
  if (auto opened = open_websocket(runtime, socket, url, *port, connect_deadline); !opened) {
    return std::unexpected(opened.error());
  }
  socket.text(true);
  const std::string request = evaluation_request(expression, await_promise, limit);
  const error_code error = complete(runtime, socket.next_layer(), connect_deadline, [&](auto done) {
    socket.async_write(asio::buffer(request), done);
  });
  if (error) return std::unexpected("cef ws send: " + error.message());
  // The connection is dropped without a close handshake when the socket goes out of scope.
  return await_reply(runtime, socket, limit);
}

}  // namespace

std::expected<std::string, std::string> discover_cef_target(const CefOptions& options) {
  return discover_cef_target_on(cef_debug_ports(options.proc_dir), options);
}

std::expected<std::string, std::string> discover_cef_target_on(
    const std::vector<std::uint16_t>& ports, const CefOptions& options) {
  try {
    asio::io_context runtime(1);
    return discover_on(runtime, ports, options);
  } catch (const std::exception& error) {
    return std::unexpected(error.what());
  }
}

bool cef_available(const CefOptions& options) { return discover_cef_target(options).has_value(); }

std::expected<Json, std::string> cef_evaluate(std::string_view expression, bool await_promise,
                                              std::chrono::nanoseconds limit,
                                              const CefOptions& options) {
  try {
    asio::io_context runtime(1);
    return evaluate_on(runtime, expression, await_promise, limit, options);
  } catch (const std::exception& error) {
    return std::unexpected(error.what());
  }
}

}  // namespace tarnwick::steam

#include "steam/cef_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <optional>

#include "steam/asio_calls.h"
#include "steam/cef_messages.h"
#include "steam/cef_target.h"
#include "steam/cef_target_lists.h"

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
/// waiting for the peer during a WebSocket close). Fails when Asio cannot run it at all.
template <class Start>
core::Result<error_code> complete(asio::io_context& runtime, Socket& socket,
                                  Clock::time_point deadline, Start start) {
  error_code outcome;
  bool finished = false;
  bool timed_out = false;
  TRY(asio_call([&] {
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
  }));
  return timed_out ? error_code(beast::error::timeout) : outcome;
}

/// `work` on a runtime of its own.
template <class T, class Work>
core::Result<T> on_own_runtime(Work work) {
  std::optional<asio::io_context> runtime;
  TRY(asio_call([&] { runtime.emplace(1); }));
  return work(*runtime);
}

/// Never a name lookup: every connection goes to the IPv4 loopback address.
asio::ip::tcp::endpoint loopback(std::uint16_t port) {
  return {asio::ip::address_v4::loopback(), port};
}

/// Steam's shared JavaScript context as one probed port lists it.
struct SharedContext {
  std::string url;           ///< as the target list gives it
  LocalDebuggerUrl address;  ///< its parts, for the WebSocket handshake
  std::uint16_t port = 0;    ///< the port that was probed, which the URL names too
};

/// The shared context that a port's target list names; the list's own error when it has none.
core::Result<SharedContext> shared_context_in(const core::Result<Json>& targets,
                                              std::uint16_t port) {
  const Json listed = TRY(targets);
  auto url = select_cef_target(listed);
  if (!url) return core::fail("no SharedJSContext on 127.0.0.1:" + std::to_string(port));
  auto address = parse_local_debugger_url(*url);
  if (!address) return core::fail("cef websocket is not localhost");
  // Whatever answers /json/list may name any other local port; the evaluation goes only where
  // the discovery asked.
  if (debugger_port(*address) != port) {
    return core::fail("cef websocket is not on port " + std::to_string(port));
  }
  return SharedContext{.url = std::move(*url), .address = std::move(*address), .port = port};
}

/// The first port, in the given order, whose target list holds the shared context; the error
/// of the last port otherwise.
core::Result<SharedContext> discover_on(asio::io_context& runtime,
                                        const std::vector<std::uint16_t>& ports,
                                        const CefOptions& options) {
  const auto lists = TRY(fetch_target_lists(runtime, ports, options.list_timeout));
  core::Error last_error("no steam cef debug port");
  for (std::size_t i = 0; i < ports.size(); ++i) {
    auto context = shared_context_in(lists[i], ports[i]);
    if (context) return context;
    last_error = std::move(context.error());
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

core::Result<void> open_websocket(asio::io_context& runtime, WebSocket& socket,
                                  const LocalDebuggerUrl& url, std::uint16_t port,
                                  Clock::time_point deadline) {
  socket.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    request.set(http::field::origin, "http://127.0.0.1");
  }));
  Socket& tcp = socket.next_layer();
  error_code error = TRY(complete(runtime, tcp, deadline,
                                  [&](auto done) { tcp.async_connect(loopback(port), done); }));
  if (!error) {
    error = TRY(complete(runtime, tcp, deadline, [&](auto done) {
      socket.async_handshake(url.host + ":" + url.port, url.target, done);
    }));
  }
  if (error == beast::error::timeout) return core::fail("cef ws connect timeout");
  if (error) return core::fail("cef ws connect: " + error.message());
  return {};
}

/// Reads messages until the reply to request 1 arrives or the deadline passes; events and
/// replies to other requests are skipped.
core::Result<Json> await_reply(asio::io_context& runtime, WebSocket& socket,
                               std::chrono::nanoseconds limit) {
  const auto deadline = Clock::now() + limit;
  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    const error_code error = TRY(complete(runtime, socket.next_layer(), deadline,
                                          [&](auto done) { socket.async_read(buffer, done); }));
    if (error == beast::error::timeout) return core::fail("cef evaluate timeout");
    if (error == websocket::error::closed || error == asio::error::eof) {
      return core::fail("cef ws closed");
    }
    if (error) return core::fail("cef ws read: " + error.message());
    if (!socket.got_text()) continue;
    if (auto reply = evaluation_reply(beast::buffers_to_string(buffer.data()))) return *reply;
  }
}

core::Result<Json> evaluate_on(asio::io_context& runtime, std::string_view expression,
                               bool await_promise, std::chrono::nanoseconds limit,
                               const CefOptions& options) {
  const SharedContext context =
      TRY(discover_on(runtime, cef_debug_ports(options.proc_dir), options));

  std::optional<WebSocket> socket;
  TRY(asio_call([&] { socket.emplace(runtime); }));
  // Sending a message that the peer's buffers cannot take waits for the peer, so the send
  // stays within the connection's time limit too.
  const auto connect_deadline = Clock::now() + options.connect_timeout;
  TRY(open_websocket(runtime, *socket, context.address, context.port, connect_deadline));
  socket->text(true);
  const std::string request = evaluation_request(expression, await_promise, limit);
  const error_code error =
      TRY(complete(runtime, socket->next_layer(), connect_deadline,
                   [&](auto done) { socket->async_write(asio::buffer(request), done); }));
  if (error) return core::fail("cef ws send: " + error.message());
  // The connection is dropped without a close handshake when the socket goes out of scope.
  return await_reply(runtime, *socket, limit);
}

}  // namespace

core::Result<std::string> discover_cef_target(const CefOptions& options) {
  return discover_cef_target_on(cef_debug_ports(options.proc_dir), options);
}

core::Result<std::string> discover_cef_target_on(const std::vector<std::uint16_t>& ports,
                                                 const CefOptions& options) {
  return on_own_runtime<std::string>([&](asio::io_context& runtime) -> core::Result<std::string> {
    SharedContext context = TRY(discover_on(runtime, ports, options));
    return std::move(context.url);
  });
}

bool cef_available(const CefOptions& options) { return discover_cef_target(options).has_value(); }

core::Result<Json> cef_evaluate(std::string_view expression, bool await_promise,
                                std::chrono::nanoseconds limit, const CefOptions& options) {
  return on_own_runtime<Json>([&](asio::io_context& runtime) {
    return evaluate_on(runtime, expression, await_promise, limit, options);
  });
}

}  // namespace tarnwick::steam

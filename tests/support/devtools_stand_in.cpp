/*
 * Runs a small HTTP and WebSocket server on loopback with Boost.Asio coroutines on one background
 * thread, answering as its DevToolsBehaviour says. accept_all spawns one serve coroutine per
 * connection; serve reads a single HTTP request, records its line, and hands upgrade requests to
 * serve_websocket and all others to serve_list. The coroutines append request lines, Origin
 * headers and received messages to vectors under a mutex, and the public accessors copy them out
 * on the test's thread. Destruction stops the io_context and joins the thread, so coroutines still
 * waiting are never resumed.
 */
#include "support/devtools_stand_in.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <thread>

namespace tarnwick::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

// With this token each co_await yields the error code next to the results instead of throwing, so
// every failure becomes a plain early co_return.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string replaced_all(std::string text, const std::string& placeholder,
                         const std::string& value) {
  // The next search starts past the inserted value, so a value that itself holds the placeholder
  // is not replaced again; after "{ws}" becomes the page URL, the search resumes behind that URL.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

/// Reads and drops whatever comes until the client goes away.
template <class Stream>
asio::awaitable<void> wait_for_hang_up(Stream& stream) {
  std::array<char, 512> sink{};
  for (;;) {
    auto [error, size] = co_await stream.async_read_some(asio::buffer(sink), kTuple);
    // Any error ends the wait, the end of stream from a client that closed included.
    if (error) co_return;
  }
}

}  // namespace

// Members are initialized in declaration order, so runtime exists before the acceptor is bound to
// it and port reads the endpoint the acceptor actually bound, which matters when port 0 asked for
// any free port.
struct DevToolsStandIn::Server {
  Server(DevToolsBehaviour behaviour_in, std::uint16_t port_in)
      : behaviour(std::move(behaviour_in)),
        acceptor(runtime, tcp::endpoint(asio::ip::address_v4::loopback(), port_in)),
        port(acceptor.local_endpoint().port()) {
    // A stalled peer with a small receive buffer fills up after a few megabytes.
    if (behaviour.upgrade == UpgradeAnswer::stall) {
      // Set on the listening socket so that the sockets it accepts inherit the small buffer.
      acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
    }
    // The accept loop is queued before the thread starts, so run() has work and does not return at
    // once.
    asio::co_spawn(runtime, accept_all(), asio::detached);
    // The thread captures this, which stays valid because the Server lives behind a unique_ptr and
    // is never moved.
    thread = std::thread([this] { runtime.run(); });
  }

  ~Server() {
    // stop() makes run() return even while coroutines wait on sockets or on the hour-long timer;
    // the join then ensures the thread no longer touches members before they are destroyed.
    runtime.stop();
    thread.join();
  }

  std::string page_url() const {
    return "ws://127.0.0.1:" + std::to_string(port) + "/devtools/page/stand-in";
  }

  void record(std::vector<std::string>& into, std::string text) {
    // The server thread appends while test code may read through recorded(), so both sides take
    // the same mutex.
    const std::lock_guard lock(mutex);
    into.push_back(std::move(text));
  }

  std::vector<std::string> recorded(const std::vector<std::string>& from) const {
    const std::lock_guard lock(mutex);
    // Returns a copy made under the lock, so the caller never sees a vector that is being appended
    // to.
    return from;
  }

  asio::awaitable<void> accept_all() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kTuple);
      if (error) co_return;
      // Each connection runs detached on its own, so a stalled or silent one never holds up the
      // next; an accept error ends the loop and no more connections are taken.
      asio::co_spawn(runtime, serve(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  asio::awaitable<void> serve(beast::tcp_stream stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    // Only one request is read per connection; once the answer is written the coroutine returns
    // and the stream, and with it the connection, goes away.
    auto [error, size] = co_await http::async_read(stream, buffer, request, kTuple);
    if (error) co_return;
    // Recorded before dispatching, so upgrade requests also appear in requests().
    record(requests, std::string(request.method_string()) + " " + std::string(request.target()));
    if (websocket::is_upgrade(request)) {
      co_await serve_websocket(std::move(stream), std::move(request));
    } else {
      co_await serve_list(stream);
    }
  }

  asio::awaitable<void> serve_list(beast::tcp_stream& stream) {
    if (!behaviour.answer_list) {
      // The request has been read and recorded, but no answer is ever written.
      co_await wait_for_hang_up(stream);
      co_return;
    }
    http::response<http::string_body> response;
    response.version(11);
    response.result(behaviour.list_status);
    response.set(http::field::content_type, "application/json; charset=UTF-8");
    response.body() = replaced_all(behaviour.list_body, "{ws}", page_url());
    // Sets Content-Length from the body after the placeholder replacement has changed its length.
    response.prepare_payload();
    co_await http::async_write(stream, response, kTuple);
  }

  asio::awaitable<void> serve_websocket(beast::tcp_stream stream,
                                        http::request<http::string_body> request) {
    // Recorded before the upgrade answer is chosen, so declined and silent upgrades show their
    // Origin too; a request without the header records an empty string.
    record(origins, std::string(request[http::field::origin]));
    switch (behaviour.upgrade) {
      case UpgradeAnswer::decline:
        co_await decline(stream, request);
        co_return;
      case UpgradeAnswer::silence:
        co_await wait_for_hang_up(stream);
        co_return;
      case UpgradeAnswer::accept:
      case UpgradeAnswer::stall:
        break;
    }
    websocket::stream<beast::tcp_stream> socket(std::move(stream));
    // The handshake answers the request already read by serve, so nothing is read twice.
    if (auto [error] = co_await socket.async_accept(request, kTuple); error) co_return;
    if (behaviour.upgrade == UpgradeAnswer::stall) {
      co_await stall();
      co_return;
    }
    beast::flat_buffer message;
    // Exactly one message is read before the frames go out; its bytes are recorded as text
    // whatever its opcode.
    if (auto [error, size] = co_await socket.async_read(message, kTuple); error) co_return;
    record(messages, beast::buffers_to_string(message.data()));
    for (const StandInFrame& frame : behaviour.frames) {
      // Frames go out in order; the first failed write ends the connection without the configured
      // ending.
      if (!co_await send(socket, frame)) co_return;
    }
    switch (behaviour.ending) {
      case Ending::close_frame:
        co_await socket.async_close(websocket::close_code::normal, kTuple);
        break;
      case Ending::hang_up:
        // Closes the TCP connection with no close frame.
        socket.next_layer().close();
        break;
      case Ending::silence:
        co_await wait_for_hang_up(socket.next_layer());
        break;
    }
  }

  static asio::awaitable<bool> send(websocket::stream<beast::tcp_stream>& socket,
                                    const StandInFrame& frame) {
    // raw_bytes skips the WebSocket framing and writes straight to TCP, which lets a test send
    // bytes that are not valid frames.
    if (frame.kind == StandInFrame::Kind::raw_bytes) {
      auto [error, size] =
          co_await asio::async_write(socket.next_layer(), asio::buffer(frame.payload), kTuple);
      co_return !error;
    }
    // The opcode is chosen per frame, so text and binary frames can be mixed in one reply.
    socket.text(frame.kind == StandInFrame::Kind::text);
    auto [error, size] = co_await socket.async_write(asio::buffer(frame.payload), kTuple);
    co_return !error;
  }

  static asio::awaitable<void> decline(beast::tcp_stream& stream,
                                       const http::request<http::string_body>& request) {
    // The 403 uses the HTTP version of the request; the connection closes once the response is
    // written and the coroutine returns.
    http::response<http::string_body> response{http::status::forbidden, request.version()};
    response.body() = "Rejected an incoming WebSocket connection.";
    response.prepare_payload();
    co_await http::async_write(stream, response, kTuple);
  }

  /// Holds the connection open, unread, until the stand-in is destroyed.
  asio::awaitable<void> stall() {
    // An hour serves as "never" within a test; stop() in the destructor ends the wait sooner.
    asio::steady_timer timer(runtime, std::chrono::hours(1));
    co_await timer.async_wait(kTuple);
  }

  // Read by the server thread without the lock, which is sound only because it is const after
  // construction.
  const DevToolsBehaviour behaviour;
  asio::io_context runtime;
  tcp::acceptor acceptor;
  const std::uint16_t port;
  // Mutable so that the const recorded() can lock it.
  mutable std::mutex mutex;
  std::vector<std::string> requests;
  std::vector<std::string> origins;
  std::vector<std::string> messages;
  std::thread thread;
};

DevToolsStandIn::DevToolsStandIn(DevToolsBehaviour behaviour, std::uint16_t port)
    : server_(std::make_unique<Server>(std::move(behaviour), port)) {}

// Defined here, where Server is complete, as unique_ptr needs to destroy it.
DevToolsStandIn::~DevToolsStandIn() = default;

std::uint16_t DevToolsStandIn::port() const { return server_->port; }

std::string DevToolsStandIn::page_url() const { return server_->page_url(); }

std::vector<std::string> DevToolsStandIn::requests() const {
  return server_->recorded(server_->requests);
}

std::vector<std::string> DevToolsStandIn::origins() const {
  return server_->recorded(server_->origins);
}

std::vector<std::string> DevToolsStandIn::messages() const {
  return server_->recorded(server_->messages);
}

}  // namespace tarnwick::testing

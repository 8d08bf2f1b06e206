#include "steam/cef_target_lists.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>

#include "steam/asio_calls.h"
#include "steam/cef_messages.h"

namespace tarnwick::steam {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using core::Json;

/// One GET /json/list; each step starts the next from its completion handler, so any number of
/// them make progress together on one runtime.
class TargetListRequest {
 public:
  TargetListRequest(asio::io_context& runtime, std::uint16_t port)
      : socket_(runtime), port_(port), request_(http::verb::get, "/json/list", 11) {
    request_.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  }

  void start() {
    // Never a name lookup: the connection goes to the IPv4 loopback address.
    socket_.async_connect(
        {asio::ip::address_v4::loopback(), port_}, [this](error_code connect_error) {
          if (connect_error) return finish(connect_error);
          http::async_write(socket_, request_, [this](error_code write_error, std::size_t) {
            if (write_error) return finish(write_error);
            http::async_read(socket_, buffer_, response_,
                             [this](error_code read_error, std::size_t) { finish(read_error); });
          });
        });
  }

  /// Ends the request if it is still under way: its pending step fails, as a timeout.
  void abandon() {
    if (finished_) return;
    timed_out_ = true;
    error_code ignored;
    socket_.close(ignored);
  }

  core::Result<Json> result() const {
    if (outcome_) return core::fail("cef json/list: " + outcome_.message());
    const unsigned status = response_.result_int();
    if (status < 200 || status > 299) {
      return core::fail("cef json/list HTTP " + std::to_string(status));
    }
    auto targets = parse_devtools_json(response_.body());
    if (!targets) return std::unexpected(targets.error().prefixed("cef json/list body: "));
    return targets;
  }

 private:
  void finish(error_code error) {
    finished_ = true;
    outcome_ = timed_out_ ? error_code(beast::error::timeout) : error;
    error_code ignored;
    socket_.close(ignored);
  }

  asio::ip::tcp::socket socket_;
  std::uint16_t port_;
  http::request<http::empty_body> request_;
  beast::flat_buffer buffer_;
  http::response<http::string_body> response_;
  error_code outcome_;
  bool finished_ = false;
  bool timed_out_ = false;
};

}  // namespace

core::Result<std::vector<core::Result<Json>>> fetch_target_lists(
    asio::io_context& runtime, const std::vector<std::uint16_t>& ports,
    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A list, so that no request moves while its handlers refer to it.
  std::list<TargetListRequest> requests;
  TRY(asio_call([&] {
    for (const std::uint16_t port : ports) requests.emplace_back(runtime, port).start();
    runtime.restart();
    runtime.run_until(deadline);
    // What is still under way fails now; running again lets its handlers see that.
    for (TargetListRequest& request : requests) request.abandon();
    runtime.restart();
    runtime.run();
  }));
  std::vector<core::Result<Json>> lists;
  for (const TargetListRequest& request : requests) lists.push_back(request.result());
  return lists;
}

}  // namespace tarnwick::steam

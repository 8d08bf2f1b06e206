#pragma once
// A stand-in for a browser's debugging interface on 127.0.0.1, for the answers a real browser
// cannot be made to give: odd statuses and bodies, foreign target URLs, odd WebSocket frames,
// replies with errors, and silence. It serves from its own thread until destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::testing {

/// One WebSocket message the stand-in sends.
struct StandInFrame {
  enum class Kind { text, binary, raw_bytes };
  std::string payload;
  Kind kind = Kind::text;  ///< raw_bytes: written to the TCP connection as they are
};

/// What the stand-in does with a WebSocket upgrade request.
enum class UpgradeAnswer {
  accept,   ///< complete the handshake, read the evaluation request, send the frames
  decline,  ///< answer "403 Forbidden", as a browser does for an Origin it was not told about
  silence,  ///< say nothing until the client hangs up
  stall,    ///< complete the handshake, then neither read nor write any more
};

/// What the stand-in does after sending its frames.
enum class Ending { silence, close_frame, hang_up };

/// What the stand-in answers.
struct DevToolsBehaviour {
  bool answer_list = true;  ///< false: read the /json/list request and stay silent
  unsigned list_status = 200;
  std::string list_body;  ///< every "{ws}" becomes the stand-in's own page URL
  UpgradeAnswer upgrade = UpgradeAnswer::accept;
  std::vector<StandInFrame> frames;  ///< sent once the evaluation request has arrived
  Ending ending = Ending::silence;
};

class DevToolsStandIn {
 public:
  /// Listens on `port` of 127.0.0.1, or on a free one for 0. Throws when it cannot.
  explicit DevToolsStandIn(DevToolsBehaviour behaviour, std::uint16_t port = 0);
  ~DevToolsStandIn();
  DevToolsStandIn(const DevToolsStandIn&) = delete;
  DevToolsStandIn& operator=(const DevToolsStandIn&) = delete;

  std::uint16_t port() const;
  /// "ws://127.0.0.1:<port>/devtools/page/stand-in".
  std::string page_url() const;

  /// Each HTTP request line received, as "<method> <target>", upgrade requests included.
  std::vector<std::string> requests() const;
  /// The "Origin" header of each WebSocket upgrade request.
  std::vector<std::string> origins() const;
  /// The text of each message received on an accepted WebSocket.
  std::vector<std::string> messages() const;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace tarnwick::testing

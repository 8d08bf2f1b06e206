// WebSocket messages from the debugging interface while an evaluation's reply is awaited.

#include "fuzz_input.h"
#include "steam/cef_messages.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  steam::evaluation_reply(fuzz::as_text(data, size));
  return 0;
}

// The debugging interface's /json/list answer: choosing Steam's shared context and checking
// that its WebSocket URL stays on this machine.

#include "fuzz_input.h"
#include "steam/cef_messages.h"
#include "steam/cef_target.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto targets = steam::parse_devtools_json(fuzz::as_text(data, size));
  if (!targets) return 0;
  auto url = steam::select_cef_target(*targets);
  if (!url) return 0;
  auto local = steam::parse_local_debugger_url(*url);
  if (!local) return 0;
  fuzz::require(local->host == "127.0.0.1" || local->host == "localhost",
                "a debugger URL taken as local names this machine");
  steam::debugger_port(*local);
  return 0;
}

// localconfig.vdf's "user-collections" string: finding it, unescaping and parsing its JSON,
// and writing the edited collections back into the text.

#include <string>

#include "fuzz_input.h"
#include "steam/localconfig_collections.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(fuzz::as_text(data, size));
  auto changed = steam::remove_from_user_collections(text, 7);
  if (!changed || changed->empty()) return 0;
  auto again = steam::remove_from_user_collections(text, 7);
  fuzz::require(again && again->empty(), "the edited text parses and no longer holds the app");
  return 0;
}

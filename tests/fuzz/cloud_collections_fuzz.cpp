// The cloud storage collection file: its record array and the JSON inside each record.

#include <string>

#include "fuzz_input.h"
#include "steam/cloud_collections.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(fuzz::as_text(data, size));
  auto changed = steam::remove_from_cloud_records(text, 7, 1700000000);
  if (!changed || changed->empty()) return 0;
  auto again = steam::remove_from_cloud_records(text, 7, 1700000001);
  fuzz::require(again && again->empty(), "the rewritten file parses and no longer holds the app");
  return 0;
}

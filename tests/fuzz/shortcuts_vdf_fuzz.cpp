// shortcuts.vdf: parsing, the shortcut lookup and removal, and the byte-for-byte round trip.

#include "fuzz_input.h"
#include "steam/binary_vdf.h"
#include "steam/shortcut_entries.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  auto root = steam::parse_binary_vdf(bytes);
  if (!root) return 0;

  // The root map ends at its end byte, or at the end of the input when that byte is missing;
  // what follows it is not part of the tree.
  const std::string encoded = steam::encode_binary_vdf(*root);
  fuzz::require(bytes.starts_with(encoded) || encoded == std::string(bytes) + '\x08',
                "an accepted file writes back to the bytes it was read from");

  steam::find_lutris_shortcut(*root, "1");
  steam::remove_shortcut_entry(*root, "0");
  fuzz::require(steam::parse_binary_vdf(steam::encode_binary_vdf(*root)).has_value(),
                "a tree with an entry removed writes a file that parses");
  return 0;
}

#include "steam/vdf_error.h"

namespace tarnwick::steam {
namespace {

std::string hex_with_prefix(unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + digits;
}

}  // namespace

std::string VdfError::message() const {
  const std::string at = " at offset " + std::to_string(offset);
  switch (kind) {
    case Kind::io:
      return "io error: " + io_text;
    case Kind::truncated:
      return "truncated shortcuts.vdf" + at;
    case Kind::unknown_type:
      return "unknown data type " + hex_with_prefix(type_byte) + at;
    case Kind::nested_too_deep:
      return "dicts nested more than " + std::to_string(kVdfMaxDepth) + " deep" + at;
  }
  return {};
}

}  // namespace tarnwick::steam

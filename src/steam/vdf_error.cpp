/*
 * Turns a VdfFault into a core::Error for the user. The message names the fault kind and its
 * offset, and the offset is also stored as the error's detail. vdf_fault_offset reads that detail
 * back, and it gives nothing for an error made without one.
 */
#include "steam/vdf_error.h"

namespace tarnwick::steam {
namespace {

// Digits are added at the front, so the most significant comes first. For 31 the loop adds "f",
// then "1", giving "0x1f". The do-while makes 0 give "0x0".
std::string hex_with_prefix(unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + digits;
}

std::string fault_message(const VdfFault& fault) {
  const std::string at = " at offset " + std::to_string(fault.offset);
  switch (fault.kind) {
    case VdfFault::Kind::truncated:
      return "truncated shortcuts.vdf" + at;
    case VdfFault::Kind::unknown_type:
      return "unknown data type " + hex_with_prefix(fault.type_byte) + at;
    case VdfFault::Kind::nested_too_deep:
      return "dicts nested more than " + std::to_string(kVdfMaxDepth) + " deep" + at;
  }
  // Reached only for a kind value outside the three listed ones, and then the message is empty.
  return {};
}

}  // namespace

core::Error vdf_error(const VdfFault& fault) {
  // The offset goes in as the error's detail, where vdf_fault_offset finds it.
  return core::Error(core::ErrorKind::failed, fault_message(fault), fault.offset);
}

std::optional<std::size_t> vdf_fault_offset(const core::Error& error) {
  return error.detail().transform(
      [](std::uint64_t offset) { return static_cast<std::size_t>(offset); });
}

}  // namespace tarnwick::steam

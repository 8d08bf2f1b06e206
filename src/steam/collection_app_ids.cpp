/*
 * Decides whether an entry of an "added" list names an app id, and erases every entry that does.
 * integer_of turns integer and decimal-string entries into one signed 64-bit value.
 * is_app_id_entry compares that value with three forms of the id, and remove_app_id_entries
 * applies that test across the array.
 */
#include "steam/collection_app_ids.h"

#include <limits>
#include <optional>

#include "core/decimal.h"

namespace tarnwick::steam {
namespace {

// 2^32, added to the signed reading to get the third accepted form: 12345 becomes 4294979641.
constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;

/// The entry as a signed 64-bit integer, when it is an integer or a decimal string.
std::optional<std::int64_t> integer_of(const core::Json& entry) {
  // Floats fall through every branch here, so 12345.0 never matches.
  if (entry.is_number_integer() && !entry.is_number_unsigned()) {
    return entry.get<std::int64_t>();
  }
  if (entry.is_number_unsigned()) {
    const auto value = entry.get<std::uint64_t>();
    // Unsigned values above the int64 maximum are dropped, so 18446744073709551615 matches nothing
    // even though its low 32 bits are all ones.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  if (entry.is_string()) return core::parse_signed_decimal(entry.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace

bool is_app_id_entry(const core::Json& entry, std::uint32_t app_id) {
  const auto value = integer_of(entry);
  if (!value) return false;
  // For ids of 2^31 and above this gives id - 2^32 (3000000000 gives -1294967296). Below 2^31 it
  // equals the id, so the third comparison becomes id + 2^32.
  const std::int64_t as_signed = static_cast<std::int32_t>(app_id);
  return *value == std::int64_t{app_id} || *value == as_signed || *value == as_signed + kTwoTo32;
}

bool remove_app_id_entries(core::Json& added, std::uint32_t app_id) {
  // get_ref needs "added" to be an array; remove_from_record checks is_array before calling.
  auto& entries = added.get_ref<core::Json::array_t&>();
  const auto removed = std::erase_if(
      entries, [&](const core::Json& entry) { return is_app_id_entry(entry, app_id); });
  return removed > 0;
}

}  // namespace tarnwick::steam

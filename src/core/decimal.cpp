/*
 * Parses whole decimal texts with std::from_chars, which takes no '+' of its own, so one leading
 * '+' is stripped first.
 */
#include "core/decimal.h"

#include <charconv>

namespace tarnwick::core {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Overflow gives result_out_of_range; stopping short of the end refuses trailing text such as
  // "12abc" or "5 ".
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars accepts '-', so "+-5" is refused here.
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace tarnwick::core

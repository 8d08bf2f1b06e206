#pragma once
// Decimal numbers read from tool output and environment variables.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::core {

/// An unsigned 64-bit decimal integer with an optional leading "+": nothing for an empty text,
/// a sign alone, a "-", any other character or a value that does not fit.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

/// A signed 64-bit decimal integer with an optional leading "+" or "-" (not both).
std::optional<std::int64_t> parse_signed_decimal(std::string_view text);

}  // namespace tarnwick::core

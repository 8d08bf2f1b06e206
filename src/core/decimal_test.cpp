/*
 * Table test of parse_unsigned_decimal covering signs, leading zeros, the UINT64_MAX boundary and
 * non-digit characters.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::core {
namespace {

TEST(DecimalTest, UnsignedDecimal) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
  };
  // "18446744073709551616" is UINT64_MAX + 1 and fails by overflow; "++5" fails because only one
  // '+' is stripped.
  const Case cases[] = {
      {"0", 0},
      {"2097152", 2097152},
      {"+30", 30},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12abc", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_unsigned_decimal(text), value) << text;
}

}  // namespace
}  // namespace tarnwick::core

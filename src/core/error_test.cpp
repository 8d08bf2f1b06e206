/*
 * Tests TRY and prefixed through a small chain: doubled_even_digit passes up whichever of
 * parse_digit or check_even fails first, keeping that error's kind and message.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace tarnwick::core {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
  return c - '0';
}

Result<void> check_even(int value) {
  if (value % 2 != 0) return fail(ErrorKind::not_mounted, "odd");
  return {};
}

Result<int> doubled_even_digit(char c) {
  // On 'x' parse_digit fails and TRY returns at once, so check_even never runs.
  const int value = TRY(parse_digit(c));
  // TRY on a Result<void> yields nothing; on '3' the not_mounted error passes up unchanged.
  TRY(check_even(value));
  return value * 2;
}

TEST(ErrorTest, TryPassesTheFirstErrorUpWithItsKindAndOtherwiseYieldsTheValue) {
  struct Case {
    char input;
    Result<int> expected;
  };
  const Case cases[] = {
      {'4', 8},
      {'x', fail("not a digit: x")},
      {'3', fail(ErrorKind::not_mounted, "odd")},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(doubled_even_digit(input), expected) << input;
  }
}

TEST(ErrorTest, PrefixedKeepsTheKind) {
  const Error error = Error(ErrorKind::not_mounted, "gone").prefixed("/mnt/a: ");
  EXPECT_EQ(error.kind(), ErrorKind::not_mounted);
  EXPECT_EQ(error.message(), "/mnt/a: gone");
}

}  // namespace
}  // namespace tarnwick::core

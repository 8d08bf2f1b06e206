/*
 * Checks sizes_budget_secs_from on a table of values: unset, zero, negative, malformed,
 * overflowing and invalid UTF-8 values give the default 180, while padded or "+"-signed counts
 * give their own number.
 */
#include "lutris/size_budget.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::lutris {
namespace {

TEST(SizeBudgetTest, VariableValues) {
  struct Case {
    std::optional<std::string> value;
    std::uint64_t secs;
  };
  const Case cases[] = {
      {std::nullopt, 180},
      {"0", 180},
      {"-5", 180},
      {"abc", 180},
      {"", 180},
      {"+", 180},
      {"30s", 180},
      {"3 0", 180},
      {"99999999999999999999", 180},
      {"\xff"
       "30",
       180},
      {" 30 ", 30},
      {"+30", 30},
      {"\t30\n", 30},
      {"\u00a030\u2003", 30},  // Unicode white space is trimmed too
      {"1", 1},
  };
  for (const auto& [value, secs] : cases) {
    auto view = value ? std::optional<std::string_view>(*value) : std::nullopt;
    EXPECT_EQ(sizes_budget_secs_from(view), secs) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tarnwick::lutris

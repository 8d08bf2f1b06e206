/*
 * Checks scan_options against tables of cases covering value options, replacement, unsetting and
 * flag words taken as values. Each failing check prints the case's words.
 */
#include "cli/option_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarnwick::cli {
namespace {

// Copies the looked-up value into an optional so that EXPECT_EQ can compare both absent and
// present values with the table.
std::optional<std::string> value_of(const ScannedOptions& options, std::string_view name) {
  const std::string* value = options.value(name);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

TEST(OptionScanTest, ValueOptions) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> group, target;
  };
  // "--group=a" is not split at "=", so it matches no option and both values stay unset. The word
  // "stray" before an option is ignored.
  const Case cases[] = {
      {{"--group", "g", "--target", "t"}, "g", "t"},
      {{"--target", "t"}, std::nullopt, "t"},
      {{"--group", "a", "--group", "b"}, "b", std::nullopt},
      {{"--group", "a", "--target", "t", "--group"}, std::nullopt, "t"},  // trailing option unsets
      {{"--group=a"}, std::nullopt, std::nullopt},
      {{"--group", "--target", "t"},
       "--target",
       std::nullopt},  // the value is taken whatever it is
      {{"stray", "--group", "g"}, "g", std::nullopt},
  };
  for (const auto& [words, group, target] : cases) {
    ScannedOptions options = scan_options(words, {"--group", "--target"});
    EXPECT_EQ(value_of(options, "--group"), group) << testing::PrintToString(words);
    EXPECT_EQ(value_of(options, "--target"), target) << testing::PrintToString(words);
  }
}

TEST(OptionScanTest, FlagsAreNotTakenFromValues) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> slug;
    bool execute;
  };
  // In the first case the flag word is taken as the slug value, so execute stays false. The other
  // cases find the flag whether it comes before, after or without the option.
  const Case cases[] = {
      {{"--slug", "--execute"}, "--execute", false},
      {{"--execute", "--slug", "game"}, "game", true},
      {{"--slug", "game", "--execute"}, "game", true},
      {{"--execute"}, std::nullopt, true},
  };
  for (const auto& [words, slug, execute] : cases) {
    ScannedOptions options = scan_options(words, {"--slug"}, {"--execute"});
    EXPECT_EQ(value_of(options, "--slug"), slug) << testing::PrintToString(words);
    EXPECT_EQ(options.has_flag("--execute"), execute) << testing::PrintToString(words);
  }
}

}  // namespace
}  // namespace tarnwick::cli

// The command line: command words, option checks, standard input and exit statuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace tarnwick::testing {
namespace {

struct UsageCase {
  Argv args;
  std::string stdin_text;
  std::string error;  ///< the message after "[tarnwick-storage] error: "
};

void PrintTo(const UsageCase& usage, std::ostream* out) { *out << ::testing::PrintToString(usage.args); }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, WriteOneErrorLineAndExitOne) {
  Sandbox sandbox;
  const UsageCase& usage = GetParam();
  RunResult result = sandbox.run(usage.args, usage.stdin_text);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "[tarnwick-storage] error: " + usage.error + "\n");
}

const std::string kVolumesUsage = "volumes subcommand must be list|discover|probe|save|install-mount, got ";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    ::testing::Values(
        UsageCase{{}, "", "expected a subcommand"},
        UsageCase{{"List"}, "", "unknown subcommand: List"},
        UsageCase{{"--help"}, "", "unknown subcommand: --help"},
        UsageCase{{"volumes", "Save"}, "", kVolumesUsage + "Save"},
        UsageCase{{"volumes", ""}, "", kVolumesUsage},
        UsageCase{{"volumes", "save"}, "{\"volumes\": [\"\xFF\"]}", "failed to read stdin for volumes save"},
        UsageCase{{"volumes", "install-mount"}, "\xC0\xAF", "failed to read stdin for volumes install-mount"},
        UsageCase{{"migrate"}, "", "--group is required"},
        UsageCase{{"migrate", "--target", "sd"}, "", "--group is required"},
        UsageCase{{"migrate", "--group", "g", "--target", "sd", "--group"}, "", "--group is required"},
        UsageCase{{"migrate", "--group=g", "--target", "sd"}, "", "--group is required"},
        UsageCase{{"migrate", "--group", "g"}, "", "--target is required"},
        UsageCase{{"migrate", "--group", "g", "--target"}, "", "--target is required"},
        UsageCase{{"remove"}, "", "remove requires --slug <lutris-slug>"},
        UsageCase{{"remove", "--execute"}, "", "remove requires --slug <lutris-slug>"},
        UsageCase{{"remove", "--slug", "a", "--slug"}, "", "remove requires --slug <lutris-slug>"}));

TEST(CommandLine, VolumesWithoutActionIsVolumesListAndExtraWordsAreIgnored) {
  Sandbox sandbox;
  RunResult plain = sandbox.run({"volumes"});
  RunResult listed = sandbox.run({"volumes", "list", "extra", "--words"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_EQ(plain.out, listed.out);
  EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace tarnwick::testing

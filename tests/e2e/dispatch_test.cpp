// The command line: command words, option checks, standard input and exit statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace tarnwick::testing {
namespace {

// One bad invocation: its argv, the text fed to standard input and the exact message expected.
struct UsageCase {
  Argv args;
  std::string stdin_text;
  std::string error;  ///< the message after "[tarnwick-storage] error: "
};

// gtest prints a failing parameter by its argv alone.
void PrintTo(const UsageCase& usage, std::ostream* out) {
  *out << ::testing::PrintToString(usage.args);
}

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// A usage error exits 1, writes nothing to standard output and writes exactly one prefixed line to
// standard error.
TEST_P(UsageErrors, WriteOneErrorLineAndExitOne) {
  Sandbox sandbox;
  const UsageCase& usage = GetParam();
  RunResult result = sandbox.run(usage.args, usage.stdin_text);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "[tarnwick-storage] error: " + usage.error + "\n");
}

// The offending word is appended, so an empty word leaves the message ending in "got ".
const std::string kVolumesUsage =
    "volumes subcommand must be list|discover|probe|save|install-mount, got ";

// Command words are case sensitive and options before a command are unknown commands. Stdin bytes
// that are not valid UTF-8 fail the read. A trailing --group or --slug without a value counts as
// missing even after an earlier one, --group=g is not accepted, and "--group --help" takes
// "--help" as the group.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    ::testing::Values(
        UsageCase{{}, "", "expected a subcommand"},
        UsageCase{{"List"}, "", "unknown subcommand: List"},
        UsageCase{{"--Help"}, "", "unknown subcommand: --Help"},
        UsageCase{{"-v"}, "", "unknown subcommand: -v"},
        UsageCase{{"volumes", "Save"}, "", kVolumesUsage + "Save"},
        UsageCase{{"volumes", ""}, "", kVolumesUsage},
        UsageCase{{"volumes", "save"},
                  "{\"volumes\": [\"\xFF\"]}",
                  "failed to read stdin for volumes save"},
        UsageCase{{"volumes", "install-mount"},
                  "\xC0\xAF",
                  "failed to read stdin for volumes install-mount"},
        UsageCase{{"migrate"}, "", "--group is required"},
        UsageCase{{"migrate", "--target", "sd"}, "", "--group is required"},
        UsageCase{
            {"migrate", "--group", "g", "--target", "sd", "--group"}, "", "--group is required"},
        UsageCase{{"migrate", "--group=g", "--target", "sd"}, "", "--group is required"},
        UsageCase{{"migrate", "--group", "g"}, "", "--target is required"},
        UsageCase{{"migrate", "--group", "--help"}, "", "--target is required"},
        UsageCase{{"migrate", "--group", "g", "--target"}, "", "--target is required"},
        UsageCase{{"remove"}, "", "remove requires --slug <lutris-slug>"},
        UsageCase{{"remove", "--execute"}, "", "remove requires --slug <lutris-slug>"},
        UsageCase{
            {"remove", "--slug", "a", "--slug"}, "", "remove requires --slug <lutris-slug>"}));

// Help and version are plain text on standard output, for people; a UI never asks for them.
TEST(CommandLine, HelpAndVersionWriteTextAndExitZero) {
  // One help request and the first line it must print.
  struct Case {
    Argv args;
    std::string first_line;
  };
  // --help, -h and help all give the top-level usage; --version adds the compile-time
  // TARNWICK_VERSION to the program name.
  const Case cases[] = {
      {{"--help"}, "Usage: tarnwick-storage <command> [<arguments>]"},
      {{"-h"}, "Usage: tarnwick-storage <command> [<arguments>]"},
      {{"help"}, "Usage: tarnwick-storage <command> [<arguments>]"},
      {{"migrate", "--help"}, "Usage: tarnwick-storage migrate --group <key> --target <storage>"},
      {{"remove", "--help"}, "Usage: tarnwick-storage remove --slug <lutris-slug> [--execute]"},
      {{"volumes", "--help"},
       "Usage: tarnwick-storage volumes [list|discover|probe|save|install-mount]"},
      {{"--version"}, "tarnwick-storage " TARNWICK_VERSION},
  };
  // One sandbox is shared by every case, so the empty config folder checked at the end covers all
  // of them.
  Sandbox sandbox;
  for (const Case& help : cases) {
    RunResult result = sandbox.run_for_text(help.args);
    EXPECT_EQ(result.exit_code, 0) << help.args[0];
    EXPECT_EQ(result.err, "");
    // Only the text up to the first newline is compared, so the help bodies may change freely.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), help.first_line);
    EXPECT_TRUE(result.out.ends_with("\n"));
  }
  // Asking for help changes nothing: no configuration folder appears.
  EXPECT_TRUE(std::filesystem::is_empty(sandbox.config_dir()));
}

// "volumes" alone behaves as "volumes list", and words after the action are ignored.
TEST(CommandLine, VolumesWithoutActionIsVolumesListAndExtraWordsAreIgnored) {
  Sandbox sandbox;
  RunResult plain = sandbox.run({"volumes"});
  RunResult listed = sandbox.run({"volumes", "list", "extra", "--words"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(listed.exit_code, 0);
  // Identical output shows that both forms reach the same listing.
  EXPECT_EQ(plain.out, listed.out);
  EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace tarnwick::testing

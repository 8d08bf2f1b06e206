/*
 * Checks help_or_version_text against the command table: the program usage for every way of asking
 * for it, each command's own usage, the one-line version, and that other command lines get
 * nothing.
 */
#include "cli/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace tarnwick::cli {
namespace {

// Takes the words by value so that a braced list becomes a vector the span parameter can view for
// the length of the call.
std::optional<std::string> text_for(std::vector<std::string> args) {
  return help_or_version_text(args);
}

TEST(UsageTest, ProgramUsageNamesEveryCommand) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}, {"help", "migrate"}}) {
    auto text = text_for(args);
    ASSERT_TRUE(text) << args[0];
    EXPECT_TRUE(text->starts_with("Usage: tarnwick-storage <command>")) << *text;
    // Each command word must start an indented line, so a word found only inside some other text
    // does not count.
    for (const Command& command : command_table())
      EXPECT_NE(text->find("\n  " + std::string(command.word)), std::string::npos) << command.word;
  }
}

TEST(UsageTest, CommandUsageForEveryCommand) {
  for (const Command& command : command_table()) {
    const std::string word(command.word);
    // The trailing "ignored" checks that words after `--help` change nothing.
    auto text = text_for({word, "--help", "ignored"});
    ASSERT_TRUE(text) << word;
    EXPECT_TRUE(text->starts_with("Usage: tarnwick-storage " + word)) << *text;
    EXPECT_TRUE(text->ends_with("\n")) << *text;
  }
}

TEST(UsageTest, VersionLine) {
  auto text = text_for({"--version"});
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("tarnwick-storage ")) << *text;
  // The only newline is the last character, so the version is exactly one line.
  EXPECT_EQ(text->find('\n'), text->size() - 1) << *text;
}

// Everything else is left to the commands and their usual errors.
TEST(UsageTest, OtherCommandLinesAreNotHelp) {
  // Matching is exact and case-sensitive, and a command's help flag only counts as the second
  // word.
  const std::vector<std::vector<std::string>> others = {
      {},
      {"List", "--help"},
      {"--Help"},
      {"-help"},
      {"--version2"},
      {"list", "-h"},
      {"migrate", "--group", "--help"},
      {"volumes", "save", "--help"},
  };
  for (const auto& args : others) EXPECT_FALSE(text_for(args)) << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace tarnwick::cli

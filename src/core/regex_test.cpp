/*
 * Exercises the Regex wrapper through its public calls: leftmost-first choice, Unicode-aware
 * classes, multi-line anchors, how find_all moves past empty matches, unset groups, whole-subject
 * matching, deep backtracking and subjects that are not valid UTF-8.
 */
#include "core/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::core {
namespace {

TEST(RegexTest, FindIsLeftmostFirst) {
  Regex percent("(\\d+)%");
  // The digit runs in "1,234,567" have no % after them, so the leftmost match starts at "45";
  // groups.at(0) is capture 1.
  auto match = percent.find("1,234,567  45%  12.34MB/s");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->whole, "45%");
  EXPECT_EQ(match->groups.at(0), "45");
}

TEST(RegexTest, ClassesAreUnicodeAware) {
  Regex digits("^\\d+$");
  EXPECT_TRUE(digits.find("\u0664\u0662"));  // Arabic-Indic digits
  Regex spaces("a\\sb");
  EXPECT_TRUE(spaces.find("a\u00A0b"));
}

TEST(RegexTest, FindAllWithMultiLineAnchors) {
  Regex where("(?m)^Where=(.+)$");
  auto matches = where.find_all("[Mount]\nWhere=/mnt/a\nWhat=x\nWhere= /mnt/b/ \n");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].groups[0], "/mnt/a");
  EXPECT_EQ(matches[1].groups[0], " /mnt/b/ ");
}

TEST(RegexTest, FindAllStepsOverEmptyMatchesOnce) {
  Regex maybe_a("a*");
  // With é two bytes long, stepping past an empty match by a whole character gives one empty match
  // before é rather than one per byte.
  auto matches = maybe_a.find_all("baé");
  std::vector<std::string_view> wholes;
  for (const auto& match : matches) wholes.push_back(match.whole);
  EXPECT_EQ(wholes, (std::vector<std::string_view>{"", "a", "", ""}));
}

TEST(RegexTest, UnsetGroupIsNullopt) {
  Regex optional_group("x(y)?");
  auto match = optional_group.find("x");
  ASSERT_TRUE(match);
  EXPECT_FALSE(match->groups.at(0).has_value());
}

TEST(RegexTest, MatchesWholeAnchorsBothEnds) {
  Regex alternatives("a|ab");
  // Leftmost-first tries "a" first; only the end anchor makes the match go on to "ab".
  EXPECT_TRUE(alternatives.matches_whole("ab"));
  EXPECT_FALSE(alternatives.matches_whole("abc"));
}

TEST(RegexTest, BacktrackingDeeperThanMachineCodeReachesStillMatches) {
  // Each repetition keeps a way back; 20000 of them overflow the machine code's own stack.
  const std::string subject = std::string(20000, 'a') + "c";
  auto match = Regex("^(?:(a)|b)*c$").find(subject);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->whole.size(), subject.size());
}

TEST(RegexTest, InvalidSubjectIsNoMatch) { EXPECT_FALSE(Regex("a").find("a\xFF")); }

}  // namespace
}  // namespace tarnwick::core

/*
 * Checks the text helpers against tables of inputs: strict UTF-8 validation and its
 * one-replacement-per-invalid-sequence repair, trimming and splitting on the Unicode White_Space
 * property only, control characters, character-safe truncation and full lower-casing.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace tarnwick::core {
namespace {

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"  NFS \t", "NFS"},
      {"\u00A0\u2003name\u3000\u2029", "name"},
      {"\u0085x\u202F", "x"},
      {"in ner", "in ner"},
      {" \n\r\v\f", ""},
      {"\u200Bzero-width\u200B", "\u200Bzero-width\u200B"},  // U+200B is not White_Space
      {"\x1C\x1Fx\x08", "\x1C\x1Fx\x08"},  // nor are the separators, nor backspace
      {"", ""},
  };
  // Each failing case is reported with its input.
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim(input), expected) << input;
}

TEST(TextTest, TrimLeavesInvalidUtf8Unchanged) { EXPECT_EQ(trim(" \xFF "), " \xFF "); }

TEST(TextTest, Utf8ValidationIsStrict) {
  EXPECT_TRUE(is_valid_utf8("plain, Grüße, 日本, \U0001F600"));
  for (std::string bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xE2\x82", "\x80", "ab\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

TEST(TextTest, InvalidSequencesBecomeOneReplacementEach) {
  EXPECT_EQ(to_valid_utf8("ok Grüße"), "ok Grüße");
  EXPECT_EQ(to_valid_utf8("a\xE2\x82z"), "a\uFFFDz");              // truncated sequence
  // 0xC0 can never lead, so it is one invalid byte; 0xAF is then a continuation byte with no lead.
  EXPECT_EQ(to_valid_utf8("\xC0\xAF"), "\uFFFD\uFFFD");            // overlong lead, stray byte
  // 0xA0 is outside 0xED's allowed second-byte range, so the lead alone is invalid and each byte
  // after it is a stray continuation.
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_EQ(to_valid_utf8("\xF0\x9F\x98"), "\uFFFD");
}

TEST(TextTest, BlankMeansOnlyWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\u3000"));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(TextTest, ControlCharactersAreC0DelAndC1) {
  // The length 3 keeps the NUL and the byte after it, which a C string would end at.
  for (const std::string_view text :
       {std::string_view("a\0b", 3), std::string_view("line\n"), std::string_view("\x1f"),
        std::string_view("\x7f"), std::string_view("\u0080"), std::string_view("x\u009fy")}) {
    EXPECT_TRUE(has_control_character(text)) << ::testing::PrintToString(text);
  }
  // U+00A0 and U+2028 lie outside both control ranges although they are spacing characters.
  for (const std::string_view text : {"", "Games 100% ~", "\u00a0\u00e9\u2028", "\U0001F3AE"}) {
    EXPECT_FALSE(has_control_character(text)) << ::testing::PrintToString(text);
  }
}

TEST(TextTest, SplitWhitespaceSkipsRunsOfAnyWhiteSpace) {
  auto pieces = split_whitespace("  /dev/sda1\t 1024\u00A0used  ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "/dev/sda1");
  EXPECT_EQ(pieces[1], "1024");
  EXPECT_EQ(pieces[2], "used");
  EXPECT_TRUE(split_whitespace(" \n ").empty());
}

TEST(TextTest, LeadingCharactersCountCharactersAndNeverSplitOne) {
  EXPECT_EQ(leading_characters("abc", 2), "ab");
  EXPECT_EQ(leading_characters("abc", 3), "abc");
  EXPECT_EQ(leading_characters("abc", 10), "abc");
  // é takes 2 bytes, € 3 and 😀 4, so three characters are 9 bytes and 'x' is cut.
  EXPECT_EQ(leading_characters("é€😀x", 3), "é€😀");
  EXPECT_EQ(leading_characters("é€😀x", 1), "é");
  EXPECT_EQ(leading_characters("é", 0), "");
}

TEST(TextTest, ToLowerIsFullUnicode) {
  EXPECT_EQ(to_lower("NFS"), "nfs");
  EXPECT_EQ(to_lower("ÄÖÜ Straße"), "äöü straße");
  // U+0130 lowers to two code points in the root locale, i followed by a combining dot above.
  EXPECT_EQ(to_lower("İ"), "i\u0307");  // full mapping, not the one-to-one simple one
}

}  // namespace
}  // namespace tarnwick::core

/*
 * Tests for the VDF string escapes, covering table cases, escaping, and a round trip of JSON text
 * through both directions.
 */
#include "steam/vdf_string_escape.h"

#include <gtest/gtest.h>

#include "core/json_output.h"

namespace tarnwick::steam {
namespace {

struct EscapeCase {
  std::string escaped;
  std::string text;
};

TEST(VdfStringEscape, UnescapesTheFourEscapesAndKeepsOtherBackslashes) {
  // Each case pairs the escaped form with the text it must unescape to. The last two cases cover a
  // trailing backslash.
  const std::vector<EscapeCase> cases = {
      {R"(plain)", "plain"},
      {R"(\"quoted\")", "\"quoted\""},
      {R"(C:\\Games)", "C:\\Games"},
      {R"(a\nb\tc)", "a\nb\tc"},
      {R"(\x41\u00e9\/)", R"(\x41\u00e9\/)"},
      {R"(\\\")", "\\\""},
      {R"(ends with \)", R"(ends with \)"},
      {R"(\)", R"(\)"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(unescape_vdf_string(c.escaped), c.text) << c.escaped;
}

TEST(VdfStringEscape, EscapesQuotesBackslashesLineFeedsAndTabs) {
  // The carriage return and é have no escape and are copied unchanged.
  EXPECT_EQ(escape_vdf_string("say \"hi\"\\\n\t\r é"), R"(say \"hi\"\\\n\t)"
                                                       "\r é");
}

// Escaped JSON must decode back to the same text and to the same document.
TEST(VdfStringEscape, JsonWithQuotesAndBackslashesSurvivesTheRoundTrip) {
  const core::Json document = {
      {"uc-1", {{"name", R"(He said "hi" in C:\Games\ and \"more\")"}, {"added", {1, 2}}}},
      {"uc-2", {{"name", "tab\tand\nline"}, {"path", "\\\\server\\share"}}}};
  const std::string json = core::to_json_text(document);
  const std::string escaped = escape_vdf_string(json);
  // The escaped text has no raw line feed or tab left in it.
  EXPECT_EQ(escaped.find_first_of("\n\t"), std::string::npos);
  EXPECT_EQ(unescape_vdf_string(escaped), json);
  EXPECT_EQ(core::Json::parse(unescape_vdf_string(escaped)), document);
}

}  // namespace
}  // namespace tarnwick::steam

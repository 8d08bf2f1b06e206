#include "core/json_parse.h"

#include <gtest/gtest.h>

namespace tarnwick::core {
namespace {

<<<<<<< HEAD
TEST(ParseJson, GivesTheDocument) {
  const auto parsed = parse_json(R"({"b": [1, "x"], "a": null})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, Json({{"a", nullptr}, {"b", {1, "x"}}}));
}

TEST(ParseJson, GivesTheParsersReasonWithoutTheLibraryTag) {
  for (const char* broken : {"", "{\"a\": }", "[1, 2", "{} trailing"}) {
    const auto parsed = parse_json(broken);
    ASSERT_FALSE(parsed.has_value()) << broken;
    EXPECT_TRUE(parsed.error().starts_with("parse error at line 1, column ")) << parsed.error();
=======
TEST(JsonParse, ReturnsTheValueOfTheWholeText) {
  const auto value = parse_json(" {\"b\": [1, true], \"a\": null}\n");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, Json({{"a", nullptr}, {"b", {1, true}}}));
}

TEST(JsonParse, DescribesTheProblemWithoutTheLibrarysTag) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
           "input; expected '[', '{', or a literal"},
      {"nope", "parse error at line 1, column 2: syntax error while parsing value - invalid "
               "literal; last read: 'no'"},
      {"{} {}", "parse error at line 1, column 4: syntax error while parsing value - unexpected "
                "'{'; expected end of input"},
      {"\"\\ud800\"", "parse error at line 1, column 8: syntax error while parsing value - invalid "
                      "string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last "
                      "read: '\"\\ud800\"'"},
  };
  for (const auto& [text, error] : cases) {
    const auto value = parse_json(text);
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_EQ(value.error(), error) << text;
>>>>>>> mounts
  }
}

}  // namespace
}  // namespace tarnwick::core

/*
 * Checks parse_json. A well-formed text comes back as its value, and broken syntax gives the
 * parser's message without the library tag. Texts past the size or depth limit are refused before
 * parsing, while brackets inside strings and brackets that have already closed do not add to the
 * depth.
 */
#include "core/json_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::core {
namespace {

/// `depth` arrays, one inside the other, around `inner`.
std::string nested(std::size_t depth, std::string_view inner = "") {
  // nested(2, "1") gives "[[1]]", and nested(2) gives "[[]]".
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

/// An array of `count` arrays that each hold an empty object: three levels, however many.
std::string siblings(std::size_t count) {
  std::string text = "[";
  // siblings(2) gives "[[{}],[{}],[]]": each inner array closes before the next one opens, so the
  // depth never passes 3.
  for (std::size_t index = 0; index < count; ++index) text += "[{}],";
  return text + "[]]";
}

TEST(ParseJson, GivesTheDocument) {
  const auto parsed = parse_json(R"({"b": [1, "x"], "a": null})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, Json({{"a", nullptr}, {"b", {1, "x"}}}));
}

TEST(ParseJson, GivesTheParsersReasonWithoutTheLibraryTag) {
  for (const char* broken : {"", "{\"a\": }", "[1, 2", "{} trailing"}) {
    const auto parsed = parse_json(broken);
    ASSERT_FALSE(parsed.has_value()) << broken;
    EXPECT_TRUE(parsed.error().message().starts_with("parse error at line 1, column "))
        << parsed.error();
  }
}

TEST(ParseJson, RefusesTextsPastItsLimits) {
  struct Case {
    const char* what;
    std::string text;
    Result<Json> result;
  };
  // The first case sits exactly at the 512 limit and must parse. In the string case, the escaped
  // quote keeps the scan inside the string, so none of its thousand brackets count.
  const std::vector<Case> cases = {
      {"as deep as allowed", nested(kJsonDepthLimit, "1"),
       Json::parse(nested(kJsonDepthLimit, "1"))},
      {"one level deeper", nested(kJsonDepthLimit + 1), fail("nested deeper than 512 levels")},
      {"deep objects", std::string(300000, '{'), fail("nested deeper than 512 levels")},
      {"deep in a member's value", R"({"error":)" + nested(300000) + "}",
       fail("nested deeper than 512 levels")},
      {"brackets inside strings do not nest", "[\"" + std::string(1000, '[') + "\\\"{\"]",
       Json::array({std::string(1000, '[') + "\"{"})},
      {"closed brackets do not add up", siblings(1000), Json::parse(siblings(1000))},
      {"one byte too large", std::string(kJsonSizeLimit + 1, ' '),
       fail("larger than 67108864 bytes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_json(c.text), c.result);
  }
}

}  // namespace
}  // namespace tarnwick::core

#include "core/json_parse.h"

#include <gtest/gtest.h>

namespace tarnwick::core {
namespace {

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
  }
}

}  // namespace
}  // namespace tarnwick::core

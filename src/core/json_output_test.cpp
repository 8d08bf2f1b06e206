/*
 * Pins the exact text that to_json_text and to_pretty_json_text write, covering member order,
 * string escapes, integers and indentation. Also pins the JSON made from progress events and size
 * records, and how folder_display_name treats slashes and dot components.
 */
#include "core/json_output.h"

#include <gtest/gtest.h>

#include "core/progress.h"

namespace tarnwick::core {
namespace {

// Keys sort by byte value, so the uppercase "Zed" and "B" come before every lowercase key, and
// "ab" falls between "B" and "b"; nested objects are sorted the same way.
TEST(JsonOutputTest, KeysAreSortedBytewiseWhateverTheInsertionOrder) {
  Json event;
  event["type"] = "progress";
  event["message"] = "m";
  event["percent"] = nullptr;
  event["Zed"] = 1;
  event["a"] = Json{{"b", 1}, {"B", 2}, {"ab", 3}};
  EXPECT_EQ(to_json_text(event),
            R"({"Zed":1,"a":{"B":2,"ab":3,"b":1},"message":"m","percent":null,"type":"progress"})");
}

TEST(JsonOutputTest, StringEscapes) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"/games/Grüße \x7f", "\"/games/Grüße \x7f\""},
      {"a\xFF", "\"a\xEF\xBF\xBD\""},  // invalid UTF-8 becomes U+FFFD instead of failing
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_json_text(input), expected);
}

TEST(JsonOutputTest, IntegersAreDecimal) {
  // The largest 64-bit unsigned value is written in full, digit for digit.
  EXPECT_EQ(to_json_text(Json{{"n", -5}, {"u", 18446744073709551615ull}}),
            R"({"n":-5,"u":18446744073709551615})");
}

TEST(JsonOutputTest, PrettyTextIndentsByTwo) {
  EXPECT_EQ(to_pretty_json_text(Json{{"volumes", Json::array({Json{{"id", "a"}}})}}),
            "{\n  \"volumes\": [\n    {\n      \"id\": \"a\"\n    }\n  ]\n}");
}

TEST(ProgressTest, EventHasExactlyThreeMembers) {
  // An absent percent is still written, as null, and the newline in the message is escaped as \n.
  EXPECT_EQ(
      to_json_text(to_json(ProgressEvent{"line\nbreak", std::nullopt, ProgressEventType::start})),
      R"({"message":"line\nbreak","percent":null,"type":"start"})");
  EXPECT_EQ(to_json_text(to_json(ProgressEvent{"Foo", 45, ProgressEventType::progress})),
            R"({"message":"Foo","percent":45,"type":"progress"})");
}

TEST(ProgressTest, SizeRecordCountsFromOne) {
  // Index 0 of 3 is written as "i":1, and the name is the path's last folder without its trailing
  // slash.
  EXPECT_EQ(to_json_text(size_progress_record(0, 3, "/games/Some Game/")),
            R"({"i":1,"n":3,"name":"Some Game","phase":"game_sizes","type":"progress"})");
}

TEST(ProgressTest, FolderDisplayName) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"/games/Some Game/", "Some Game"},
      {"/games/x/.", "x"},
      {"/games/x//./", "x"},
      {"/", "/"},
      {"/games/..", "/games/.."},
      {"name", "name"},
      {"", ""},
  };
  // A trailing "." and repeated slashes are dropped before the last name is taken; "/", a path
  // ending in "..", a bare name and the empty text come back unchanged.
  for (const auto& [path, expected] : cases) EXPECT_EQ(folder_display_name(path), expected) << path;
}

}  // namespace
}  // namespace tarnwick::core

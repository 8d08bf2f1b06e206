/*
 * Checks the scalar writer by splicing values into small YAML texts and comparing how the whole
 * file reads against expected JSON. One test crosses every place with every value under unique
 * keys in a single file; another rejects a value that is not UTF-8.
 */
#include "lutris/yaml_scalar_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/lutris_yaml.h"
#include "support/temp_dir.h"

namespace tarnwick::lutris {
namespace {

/// `text` with its one scalar whose value is `old_value` written anew as `value`.
std::string with_value(std::string_view text, std::string_view old_value, std::string_view value) {
  const auto documents = parse_yaml(text);
  EXPECT_TRUE(documents.has_value()) << text;
  std::string result(text);
  // On a failed parse the loop runs over nothing and the text comes back unchanged, after the
  // expectation above has already failed.
  for (const auto& document : documents.value_or(std::vector<YamlNode>{})) {
    for_each_scalar(document, [&](const YamlScalar& scalar) {
      if (scalar.value != old_value) return;
      const auto written = scalar_text(value, scalar, text);
      EXPECT_TRUE(written.has_value());
      // Each replacement is built from the untouched text, so if several scalars matched, only the
      // last would survive; each place holds the old value once.
      result = std::string(text.substr(0, scalar.begin)) + written.value_or("") +
               std::string(text.substr(scalar.end));
    });
  }
  return result;
}

// Every value, put in the place of a scalar of every style, is what python3-yaml reads back,
// and the rest of the file with it.
TEST(YamlScalarWriter, PythonReadsBackEveryValueInEveryPlace) {
  const std::string kOld = "/games/Foo";
  const std::vector<std::string> places = {
      "k: /games/Foo\n",
      "k: '/games/Foo'\n",
      "k: \"/games/Foo\"\n",
      "k: |-\n  /games/Foo\n",
      "k: >-\n  /games/Foo\n\n",
      "k:\n|-\n    /games/Foo\n",  // a header left of where a value may start
      "k:\r|-\r    /games/Foo\r",
      "k:\n  - |-\n     /games/Foo\n  - r\n",
      "k: {p: /games/Foo, q: r}\n",
      "k: [/games/Foo, r]\n",
      "k: \"/games/\\\n  Foo\"\n",
  };
  const std::vector<std::string> values = {
      "/mnt/Foo",
      "-/mnt/x",
      "/mnt/[Foo], ok?",
      "/mnt/a: b",
      "/mnt/a #b",
      "/mnt/x:",
      "/mnt/it's",
      "/mnt/\"q\"",
      "/mnt/Caf\u00e9",
      "/mnt/tab\there",
      "/mnt/back\\slash",
      "/mnt/trailing ",
      " /mnt/leading",
      "/mnt/line\u2028break\nnew",
      "/mnt/\U0001F600",
      "/mnt/nb\u00a0sp\u0085",
      "/mnt/%x&y*z!",
      "~/mnt",
      "?/mnt",
      ":/mnt",
      "/mnt/\x01\x7f",
  };
  const testing::TempFolder dir("yaml-scalar-writer-test-");
  nlohmann::json expected = nlohmann::json::object();
  std::string file_text;
  int index = 0;
  for (const std::string& place : places) {
    for (const std::string& value : values) {
      const std::string key = "v" + std::to_string(index++);
      std::string entry = with_value(place, kOld, value);
      // Every place starts with the key "k", so its first byte becomes the unique key, for example
      // v0 or v21.
      entry.replace(0, 1, key);
      file_text += entry;
      const nlohmann::json json_value = value;
      // The expected shape follows the place: a flow mapping reads as {p: value, q: r}, a flow or
      // block sequence as [value, r], and anything else as the value alone.
      if (place.find('{') != std::string::npos) {
        expected[key] = {{"p", value}, {"q", "r"}};
      } else if (place.find('[') != std::string::npos || place.find("- ") != std::string::npos) {
        expected[key] = {value, "r"};
      } else {
        expected[key] = json_value;
      }
    }
  }
  // Binary mode keeps the place with only carriage-return line ends byte for byte.
  std::ofstream(dir.path() / "values.yml", std::ios::binary) << file_text;
  EXPECT_EQ(testing::read_lutris_yaml(dir.path() / "values.yml"), expected) << file_text;
}

TEST(YamlScalarWriter, AValueThatIsNoUtf8TextCannotBeWritten) {
  const std::string text = "k: /games/Foo\n";
  const auto documents = parse_yaml(text);
  ASSERT_TRUE(documents.has_value());
  // items[1] is the mapping's first value, since keys and values alternate.
  const YamlScalar& scalar = documents->front().items[1].scalar;
  EXPECT_FALSE(scalar_text("/mnt/\xFF", scalar, text).has_value());
}

}  // namespace
}  // namespace tarnwick::lutris

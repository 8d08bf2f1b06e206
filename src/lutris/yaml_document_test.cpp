#include "lutris/yaml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::lutris {
namespace {

std::vector<YamlScalar> scalars_of(std::string_view text) {
  std::vector<YamlScalar> scalars;
  const auto documents = parse_yaml(text);
  EXPECT_TRUE(documents.has_value()) << text;
  for (const auto& document : documents.value_or(std::vector<YamlNode>{})) {
    for_each_scalar(document, [&](const YamlScalar& scalar) { scalars.push_back(scalar); });
  }
  return scalars;
}

/// Each scalar's bytes of the text, in text order.
std::vector<std::string> spellings(std::string_view text) {
  std::vector<std::string> spelled;
  for (const YamlScalar& scalar : scalars_of(text)) {
    spelled.emplace_back(text.substr(scalar.begin, scalar.end - scalar.begin));
  }
  return spelled;
}

TEST(YamlDocument, ScalarsKnowTheirBytesInTheText) {
  using Spellings = std::vector<std::string>;
  EXPECT_EQ(spellings("game:\n  exe: /a b/c\n    d.exe\n"),
            (Spellings{"game", "exe", "/a b/c\n    d.exe"}));
  // Characters of several bytes, a byte order mark and CRLF line ends before a scalar.
  EXPECT_EQ(spellings("\xEF\xBB\xBFgame:\r\n  \u00e9: \"Caf\u00e9 \\xE9\"\r\n  x: 'it''s'\r\n"),
            (Spellings{"game", "\u00e9", "\"Caf\u00e9 \\xE9\"", "x", "'it''s'"}));
  EXPECT_EQ(spellings("a: |\n  line\n\nb: [c, {d: e}]\n"),
            (Spellings{"a", "|\n  line\n\n", "b", "c", "d", "e"}));
  // An anchor, a tag and what follows them up to the scalar are not the scalar's; an alias
  // spells no scalar of its own.
  EXPECT_EQ(spellings("a: &p /g/Foo\nb: !!str 'x'\nc: &c !<tag:yaml.org,2002:str> # why\n  \"y\"\n"
                      "d: *p\ne: !!str &e\n  |\n  z\nf: [&f !!str /g]\n"),
            (Spellings{"a", "/g/Foo", "b", "'x'", "c", "\"y\"", "d", "e", "|\n  z\n", "f", "/g"}));
}

// The column counts characters from the last line break to the scalar's own text.
TEST(YamlDocument, AScalarsColumnIsWhereItsOwnTextStarts) {
  struct Case {
    std::string text;
    std::size_t column;
  };
  const Case cases[] = {
      {"k: /x\n", 3},
      {"k\u00e9: &a /x\n", 7},
      {"k: &a !!str\n   /x\n", 3},
      {"k: &a  # why\r\n  |\n   /x\n", 2},
      {"k: !!str \xC2\x85 /x\n", 1},  // NEL breaks a line in YAML 1.1
  };
  for (const auto& [text, column] : cases) {
    const auto scalars = scalars_of(text);
    ASSERT_FALSE(scalars.empty()) << text;
    EXPECT_EQ(scalars.back().column, column) << text;
  }
}

TEST(YamlDocument, ScalarsKnowTheirStyleAndWhetherTheyStandInAFlow) {
  const auto scalars = scalars_of("a: 'x'\nb: \"y\"\nc: >\n  z\nd: [p]\n");
  ASSERT_EQ(scalars.size(), 8u);
  EXPECT_EQ(scalars[1].style, ScalarStyle::single_quoted);
  EXPECT_EQ(scalars[3].style, ScalarStyle::double_quoted);
  EXPECT_EQ(scalars[5].style, ScalarStyle::folded);
  EXPECT_EQ(scalars[5].value, "z\n");
  EXPECT_FALSE(scalars[6].in_flow);
  EXPECT_TRUE(scalars[7].in_flow);
}

TEST(YamlDocument, ALaterKeyReplacesAnEarlierOne) {
  const auto documents = parse_yaml("game:\n  exe: /first\n  exe: /second\nother: 1\n");
  ASSERT_TRUE(documents.has_value());
  const YamlNode* game = documents->front().find("game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->find("exe")->scalar.value, "/second");
  EXPECT_EQ(game->find("prefix"), nullptr);
  EXPECT_EQ(documents->front().find("other")->find("exe"), nullptr);
}

// An alias is read as its anchored node, found where the anchor was given and never copied.
TEST(YamlDocument, AnAliasIsItsAnchoredNode) {
  const auto documents = parse_yaml(
      "paths: {e: &e /g/x.exe, k: &k prefix}\ngame: &g\n  exe: *e\n  *k : /p\ncopy: *g\n");
  ASSERT_TRUE(documents.has_value());
  const YamlNode& document = documents->front();
  const YamlNode* game = document.find("game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(document.find("copy"), game);
  ASSERT_NE(game->find("exe"), nullptr);
  EXPECT_EQ(game->find("exe")->scalar.value, "/g/x.exe");
  ASSERT_NE(game->find("prefix"), nullptr);
  EXPECT_EQ(game->find("prefix")->scalar.value, "/p");
}

// Ten aliases of ten aliases, thirty deep, stand for 10^30 scalars; only those written are
// visited, once each.
TEST(YamlDocument, AliasesOfAliasesAreNotExpanded) {
  std::string text = "a0: &a0 [x]\n";
  for (int level = 1; level <= 30; ++level) {
    const std::string below = "*a" + std::to_string(level - 1);
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [" + below;
    for (int copy = 1; copy < 10; ++copy) text += ", " + below;
    text += "]\n";
  }
  EXPECT_EQ(scalars_of(text).size(), 32u);  // 31 keys and x
}

TEST(YamlDocument, NullIsAPlainScalarOnly) {
  const auto documents = parse_yaml("[~, null, NULL, '', 'null', nil, ]");
  ASSERT_TRUE(documents.has_value());
  std::vector<bool> nulls;
  for (const YamlNode& item : documents->front().items) nulls.push_back(item.is_null());
  EXPECT_EQ(nulls, (std::vector<bool>{true, true, true, false, false, false}));
}

TEST(YamlDocument, TextThatIsNoYamlGivesNothing) {
  const std::string texts[] = {
      "game:\n\texe: /tab/indented\n",
      "game: [\n",
      "a: 'unclosed\n",
      "a: b\n c: d\n: x\n  - y",
      std::string(1000, '[') + std::string(1000, ']'),  // deeper than any game file
      // The Python reader refuses these aliases and anchors: anchors hold within a document,
      // from where they are given.
      "a: *x\n",
      "a: *x\nb: &x 1\n",
      "a: &x 1\nb: &x 2\n",
      "a: &x [&x 1]\n",
      "a: &x 1\n---\nb: *x\n",
  };
  for (const std::string& text : texts) EXPECT_FALSE(parse_yaml(text).has_value()) << text;
  for (const std::string text : {"", "a: &x 1\nb: *x\n", "a: &x 1\n---\nb: &x 2\n", "&a [*a]\n"}) {
    EXPECT_TRUE(parse_yaml(text).has_value()) << text;
  }
}

// A text the reader refuses says why, for whoever reads the log of a file left unchanged.
TEST(YamlDocumentTest, ARefusedTextSaysWhy) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"a: [1, 2\nb: 3\n", "did not find expected ',' or ']' at line 2, column 2"},
      {std::string(300, '[') + std::string(300, ']'), "nested deeper than 256 levels"},
      {"a: *x\n", "an alias names no anchor given before it, or an anchor is given twice"},
  };
  for (const auto& [text, reason] : cases) {
    const auto documents = parse_yaml(text);
    ASSERT_FALSE(documents.has_value()) << text;
    EXPECT_EQ(documents.error().message(), reason) << text;
  }
}

}  // namespace
}  // namespace tarnwick::lutris

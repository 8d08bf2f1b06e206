#include "lutris/plain_game_section.h"

#include <gtest/gtest.h>

#include "lutris/game_files.h"

namespace tarnwick::lutris {
namespace {

bool accept_any(std::string_view) { return true; }

TEST(PlainGameSection, ReadsTheShapeLutrisWritesAsParsingWould) {
  const std::string texts[] = {
      "game:\n  exe: /g/Foo/foo.exe\n  prefix: /g/Foo\n",
      "game:\n  args: ''\n  exe: /g/Foo/drive_c/GOG Games/Foo/foo.exe\n  prefix: /g/Foo\n  "
      "working_dir: /g/Foo\n"
      "system:\n  disable_runtime: false\n  env:\n    DXVK_HUD: compiler\n  gamescope: "
      "false\nwine:\n"
      "  Desktop: false\n  dxvk: true\n  version: lutris-GE-Proton8-26-x86_64\n",
      "game:\n  args: -windowed 'it''s'\n  exe: /g/[GOG] Foo/foo.exe\n  prefix: /g/a:b\n  x: "
      "\"q\\\"\"\nsystem: {}\n",
      // Another section's keys are not the game's.
      "game:\n  exe: /g/a.exe\n  prefix: /g\nsystem:\n  exe: /other.exe\n  prefix: /other\n",
  };
  for (const std::string& text : texts) {
    const auto plain = read_plain_game_section(text);
    ASSERT_TRUE(plain.has_value()) << text;
    const GameFileValues parsed = parsed_game_file_values(text, accept_any);
    EXPECT_EQ(parsed.exe, plain->exe) << text;
    EXPECT_EQ(parsed.prefix, plain->prefix) << text;
  }
}

// Each of these means something else to a YAML reader, or may, so it must be parsed.
TEST(PlainGameSection, LeavesEveryOtherTextToTheParser) {
  const std::string texts[] = {
      "game:\n  exe: /g/The Witcher 3\n    Edition/witcher3.exe\n  prefix: /g\n",  // folded
      "game:\n  exe: '/g/a.exe'\n  prefix: /g\n",                                  // quoted
      "game:\n  exe: /g/a.exe # launcher\n  prefix: /g\n",                         // a comment
      "game:\n  exe: /a\n  exe: /b\n  prefix: /g\n",                               // the last wins
      "game:\n  exe: /a\n  prefix: /g\ngame:\n  exe: /b\n",                        // the last wins
      "game:\n  exe: /a\n  prefix: /g\n'game':\n  prefix: /b\n",
      "game:\n  exe: /a\n  prefix: /g\n---\ngame: {}\n",
      "game:\n  exe: /a\n\n  exe: /b\n  prefix: /g\n",               // an empty line ends nothing
      "game:\n  sub:\n    exe: /nested\n  exe: /a\n  prefix: /g\n",  // the line reading's first
      "game:\n  args: \"a\n  exe: /y\"\n  exe: /a\n  prefix: /g\n",  // a quote open across lines
      "game:\n  args: [a,\n  exe: /y]\n  exe: /a\n  prefix: /g\n",
      "game:\n  exe: /a\n  prefix: ~\n",
      "game:\n  exe: /a\n",
      "game:\r\n  exe: /a\r\n  prefix: /g\r\n",
      "game:\n  exe: /caf\xC3\xA9\n  prefix: /g\n",
      "game:\n  \u00a0exe: /a\n  exe: /b\n  prefix: /g\n",
      "system: {}\ngame:\n  exe: /a\n  prefix: /g\n",
  };
  for (const std::string& text : texts)
    EXPECT_FALSE(read_plain_game_section(text).has_value()) << text;
}

}  // namespace
}  // namespace tarnwick::lutris

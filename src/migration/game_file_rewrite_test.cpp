#include "migration/game_file_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "migration/path_occurrence.h"
#include "support/lutris_yaml.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::migration {
namespace {

constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

void write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

/// What a reader should get after a move: `config` with the old place replaced in every value.
json moved(json config, std::string_view old_path, std::string_view new_path) {
  if (config.is_string()) return replace_path(config.get<std::string>(), old_path, new_path);
  for (json& item : config) item = moved(item, old_path, new_path);
  return config;
}

struct MoveCase {
  std::string name;
  std::string old_place;
  std::string new_place;
  std::string exe_below;  ///< the exe's path below the game folder
};

/// A game file python3-yaml wrote as Lutris does, rewritten, then read by python3-yaml again.
class GameFileRewrite : public ::testing::TestWithParam<MoveCase> {
 protected:
  testing::TempFolder dir_{"game-file-rewrite-test-"};
};

TEST_P(GameFileRewrite, LutrisReadsTheNewPlaceAndEveryOtherValueUnchanged) {
  const MoveCase& move = GetParam();
  json config = testing::lutris_game_config(move.old_place + move.exe_below, move.old_place);
  // Values beside the paths that need quotes of their own, which the rewrite must not touch.
  config["game"]["args"] = "-windowed: yes #1";
  config["system"]["env"] = {{"WINEDLLOVERRIDES", "&d3d11=n,b"},
                             {"FOO_DIR", move.old_place + " Deluxe"}};
  const fs::path file = dir_.path() / "game.yml";
  testing::write_lutris_yaml(config, file);
  const std::string text = testing::read_file(file);

  const auto rewritten = rewrite_game_text(text, move.old_place, move.new_place);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  write(file, *rewritten);

  json expected = config;
  expected["game"]["exe"] = move.new_place + move.exe_below;
  expected["game"]["prefix"] = move.new_place;
  EXPECT_EQ(testing::read_lutris_yaml(file), expected) << "before:\n"
                                                       << text << "after:\n"
                                                       << *rewritten;
  EXPECT_FALSE(value_naming(*rewritten, move.old_place)) << *rewritten;
}

INSTANTIATE_TEST_SUITE_P(
    GameFileRewrite, GameFileRewrite,
    ::testing::Values(
        // Past 80 columns the writer folds a plain value onto a second line.
        MoveCase{
            .name = "FoldedPlainValue",
            .old_place = "/home/deck/Games/The Witcher 3 Wild Hunt Game Of The Year Edition",
            .new_place =
                "/run/media/deck/SD/Games/The Witcher 3 Wild Hunt Game Of The Year Edition",
            .exe_below =
                "/drive_c/Program Files (x86)/CD Projekt Red/The Witcher 3/bin/x64/witcher3.exe"},
        // Characters outside ASCII are escaped in double quotes, and folded with a "\".
        MoveCase{.name = "EscapedAndFoldedValue",
                 .old_place = "/home/deck/Games/Pok\u00e9mon Caf\u00e9",
                 .new_place = "/run/media/deck/SD/Games/Pok\u00e9mon Caf\u00e9",
                 .exe_below = "/drive_c/Program Files/Pok\u00e9mon Caf\u00e9 Mix Deluxe Collector "
                              "Edition for the "
                              "Whole Family/game.exe"},
        MoveCase{.name = "QuotedValueWithColonHashAndQuote",
                 .old_place = "/home/deck/Games/A: B #1 Don't",
                 .new_place = "/mnt/sd/A: B #1 Don't",
                 .exe_below = "/x.exe"},
        MoveCase{.name = "PlainValueToAPlaceThatNeedsQuotes",
                 .old_place = "/home/deck/Games/Foo",
                 .new_place = "/run/media/deck/SD card: #2/Caf\u00e9 'Foo'",
                 .exe_below = "/drive_c/foo.exe"},
        MoveCase{.name = "PlainValueStaysPlain",
                 .old_place = "/home/deck/Games/[GOG] Foo",
                 .new_place = "/run/media/deck/SD/[GOG] Foo",
                 .exe_below = "/drive_c/GOG Games/Foo/foo.exe"}),
    case_name);

// Files the text rewrite always handled come out byte for byte as it wrote them.
TEST(GameFileRewriteText, OneLineValuesKeepTheirStyle) {
  const std::string texts[] = {
      "game:\n  exe: /games/Foo/foo.exe\n  prefix: /games/Foo\nsystem: {}\nwine:\n  version: "
      "lutris-7\n",
      "game:\n  exe: \"/games/Foo/foo.exe\"\n  prefix: '/games/Foo'\n",
      "game:\n  exe: /games/Foo Deluxe/deluxe.exe\n  prefix: /games/Foo Deluxe\n",
      "game:\n  args: --data=/games/Foo\nsystem:\n  env:\n    WINEPATH: /opt:/games/Foo/bin\n",
      "game:\r\n  prefix: /games/Foo\r\n",
  };
  for (const std::string& text : texts) {
    const auto rewritten = rewrite_game_text(text, "/games/Foo", "/mnt/sd/Games/Foo");
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(*rewritten, replace_path(text, "/games/Foo", "/mnt/sd/Games/Foo")) << text;
  }
}

// Values end where YAML ends them (before a comment, at a flow's "," or "}"); one that cannot
// be written in its own style is double-quoted.
TEST(GameFileRewriteText, ValuesAreRewrittenAsYamlReadsThem) {
  struct Case {
    std::string text, new_path, expected;
  };
  const Case cases[] = {
      {"game:\n  args: --data=/games/Foo  # moved with it\n", "/mnt/Foo",
       "game:\n  args: --data=/mnt/Foo  # moved with it\n"},
      {"game: {exe: /games/Foo/foo.exe, prefix: /games/Foo}\n", "/mnt/Foo",
       "game: {exe: /mnt/Foo/foo.exe, prefix: /mnt/Foo}\n"},
      {"game: {prefix: /games/Foo}\n", "/mnt/[Foo]", "game: {prefix: \"/mnt/[Foo]\"}\n"},
      {"game:\n  prefix: /games/Foo\n", "/mnt/[Foo], ok?", "game:\n  prefix: /mnt/[Foo], ok?\n"},
      {"game:\n  exe: |\n    /games/Foo/foo.exe\n  prefix: /games/Foo\n", "/mnt/Caf\u00e9",
       "game:\n  exe: \"/mnt/Caf\\xE9/foo.exe\\n\"\n  prefix: \"/mnt/Caf\\xE9\"\n"},
      {"game:\n  prefix: '/games/Foo'  # old\n", "/mnt/Caf\u00e9",
       "game:\n  prefix: \"/mnt/Caf\\xE9\"  # old\n"},
      {"game:\n  prefix: '/games/Foo'\n", "/mnt/it's", "game:\n  prefix: '/mnt/it''s'\n"},
      {"game:\n  prefix: /games/Foo\n", "/mnt/a\tb\\", "game:\n  prefix: \"/mnt/a\\tb\\\\\"\n"},
  };
  for (const auto& [text, new_path, expected] : cases) {
    const auto rewritten = rewrite_game_text(text, "/games/Foo", new_path);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(*rewritten, expected);
  }
}

// An anchor or a tag before a rewritten value stays, so that its aliases still name it; a value
// standing on the line after them keeps to where its parent allows it.
TEST(GameFileRewriteText, AnchorsAndTagsStayWithTheirValues) {
  const std::string texts[] = {
      "game:\n  prefix: &p /games/Foo\n  working_dir: *p\n",
      "game:\n  exe: !!str /games/Foo/foo.exe\n  prefix: &p !!str '/games/Foo'\nsystem:\n  dir: "
      "*p\n",
      "game:\n  prefix: &a !<tag:yaml.org,2002:str> \"/games/Foo\"\n  other: *a\n",
      "game:\n  prefix: &p !!str  # kept\n    /games/Foo\n  dir: *p\n",
      "game:\n  prefix: &p\n    '/games/Foo'\n  dir: *p\n",
      "game:\n  exe: &e |-\n    /games/Foo/foo.exe\n  prefix: !!str &p >\n    /games/Foo\n"
      "  again: [*e, *p]\n",
      "game:\n  prefix: &p\n  |-\n    /games/Foo\n  dir: *p\n",
      "game: {prefix: &p /games/Foo, dir: *p}\n",
  };
  const std::string new_paths[] = {"/mnt/sd/Games/Foo", "/mnt/sd/Games: #1/Foo"};
  const testing::TempFolder dir("game-file-rewrite-test-");
  const fs::path file = dir.path() / "game.yml";
  for (const std::string& text : texts) {
    write(file, text);
    const json before = testing::read_lutris_yaml(file);
    for (const std::string& new_path : new_paths) {
      const auto rewritten = rewrite_game_text(text, "/games/Foo", new_path);
      ASSERT_TRUE(rewritten.has_value()) << text << rewritten.error();
      SCOPED_TRACE("before:\n" + text + "after:\n" + *rewritten);
      write(file, *rewritten);
      EXPECT_EQ(testing::read_lutris_yaml(file), moved(before, "/games/Foo", new_path));
    }
  }
}

// A text this program cannot read as YAML (the Python reader may still read it) is rewritten as
// text only with a new path that reads the same in any place of a YAML text.
TEST(GameFileRewriteText, TextThatIsNoYamlIsRewrittenAsTextOnlyWithAPathThatReadsTheSame) {
  const std::string texts[] = {
      "game:\n\texe: /games/Foo/foo.exe\n",
      "%YAML 1.3\n---\ngame:\n  exe: /games/Foo/foo.exe\n",
      "game:\n  exe: /games/Foo/foo.exe\nx: " + std::string(300, '[') + std::string(300, ']') +
          "\n",
      "game:\n  exe: /games/Foo/foo.exe\n  prefix: *undefined\n",
  };
  const std::string unsafe_paths[] = {
      "/mnt/sd/My #1 Games",
      "/mnt/a:b",
      "/mnt/it's",
      "/mnt/\"q\"",
      "/mnt/back\\slash",
      "/mnt/a,b",
      "/mnt/[x]",
      "/mnt/{x}",
      "/mnt/tab\there",
      "/mnt/line\nbreak",
      "/mnt/ls\u2028ps\u2029",
      "/mnt/nel\u0085",
      "/mnt/trailing ",
      "/mnt/\xFF",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(rewrite_game_text(text, "/games/Foo", "/mnt/sd/My Games (1)"),
              replace_path(text, "/games/Foo", "/mnt/sd/My Games (1)"));
    for (const std::string& new_path : unsafe_paths) {
      const auto rewritten = rewrite_game_text(text, "/games/Foo", new_path);
      ASSERT_FALSE(rewritten.has_value()) << text << new_path;
      EXPECT_EQ(rewritten.error().message(),
                "it is no YAML this program can read, and the new path " + new_path +
                    " could change what Lutris reads");
    }
  }
  // Nothing to rewrite, nothing to refuse.
  const std::string elsewhere = "game:\n\texe: /games/Bar/bar.exe\n";
  EXPECT_EQ(rewrite_game_text(elsewhere, "/games/Foo", "/mnt/sd/My #1 Games"), elsewhere);
}

// python3-yaml reads a "%YAML 1.3" file that libyaml refuses, and a " #" in it starts a comment.
TEST(GameFileRewriteText, PythonReadsTheNewPlaceFromAFileRewrittenAsText) {
  const std::string text =
      "%YAML 1.3\n---\ngame:\n  exe: /games/Foo/foo.exe\n  prefix: /games/Foo\n";
  EXPECT_FALSE(rewrite_game_text(text, "/games/Foo", "/mnt/sd/My #1 Games").has_value());

  const auto rewritten = rewrite_game_text(text, "/games/Foo", "/mnt/sd/My Games (1)");
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  const testing::TempFolder dir("game-file-rewrite-test-");
  write(dir.path() / "game.yml", *rewritten);
  EXPECT_EQ(
      testing::read_lutris_yaml(dir.path() / "game.yml"),
      (json{{"game",
             {{"exe", "/mnt/sd/My Games (1)/foo.exe"}, {"prefix", "/mnt/sd/My Games (1)"}}}}));
}

TEST(GameFileRewriteText, ANewPathThatIsNoUtf8TextCannotBeWritten) {
  const auto rewritten =
      rewrite_game_text("game:\n  prefix: /games/Foo\n", "/games/Foo", "/mnt/\xFF");
  ASSERT_FALSE(rewritten.has_value());
  EXPECT_EQ(rewritten.error().message(), "the new path /mnt/\xFF is not UTF-8 text");
}

TEST(GameFileRewriteText, ATextThatWouldBeNoYamlIsNotRewritten) {
  // A mapping key may not grow past 1024 characters.
  const std::string text = "/games/Foo/" + std::string(1009, 'x') + ": 1\n";
  const auto rewritten = rewrite_game_text(text, "/games/Foo", "/mnt/sd/Games/Foo");
  ASSERT_FALSE(rewritten.has_value()) << *rewritten;
  EXPECT_EQ(rewritten.error().message(), "it would be no YAML with the new path");
}

TEST(GameFileRewriteText, ValueNamingTheOldFolderHoweverSpelled) {
  struct Case {
    std::string text;
    std::optional<std::string> named;
  };
  const Case cases[] = {
      {"game:\n  prefix: /mnt/Foo\n", std::nullopt},
      {"game:\n  prefix: /games/Foo Deluxe\n  exe: /games/Foo2/x.exe\n", std::nullopt},
      {"game:\n  prefix: /games/Foo\n", "/games/Foo"},
      {"game:\n  exe: \"/games//Foo/x.exe\"\n", "/games//Foo/x.exe"},
      {"system:\n  env:\n    DATA: /games/./Foo/\n", "/games/./Foo/"},
      {"game:\n  args: --data=/games/Foo\n", "--data=/games/Foo"},
      {"game:\n\texe: /games//Foo/x.exe\n", "/games//Foo/x.exe"},  // no YAML: the line's exe
      {"a: &p /games/Foo\nb: *p\n", "/games/Foo"},
      {"a: *p\nb: /games/Foo\n", "b: /games/Foo"},  // an undefined alias: no YAML, read by lines
  };
  for (const auto& [text, named] : cases)
    EXPECT_EQ(value_naming(text, "/games/Foo"), named) << text;
}

TEST(GameFileRewriteText, AFileThatCannotNameTheFolderNeedsNoParsing) {
  struct Case {
    std::string text, old_path;
    bool may_name;
  };
  const Case cases[] = {
      {"game:\n  exe: /games/Bar/bar.exe\n", "/games/Foo", false},
      {"game:\n  exe: /games//Foo/foo.exe\n", "/games/Foo", true},
      {"game:\n  exe: \"/games/F\\x6Fo/foo.exe\"\n", "/games/Foo", true},  // an escape may spell it
      {"game:\n  exe: /g/The Witcher 3\n    Wild Hunt/w.exe\n", "/g/The Witcher 3 Wild Hunt", true},
      {"game:\n  exe: /g/The Witcher 3/w.exe\n", "/g/The Witcher 3 Wild Hunt", true},
      {"game:\n  exe: /g/The Witness/w.exe\n", "/g/The Witcher 3 Wild Hunt", false},
      {"game:\n  exe: /g/x.exe\n", "/g/' '", true},  // nothing steady to look for
  };
  for (const auto& [text, old_path, may_name] : cases) {
    EXPECT_EQ(may_name_folder(text, old_path), may_name) << text;
    if (!may_name) {
      EXPECT_FALSE(value_naming(text, old_path)) << text;
    }
  }
}

}  // namespace
}  // namespace tarnwick::migration

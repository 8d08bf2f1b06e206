/*
 * Tests how a game's exe and prefix are read from its YAML file, and how an exe path maps to an
 * install folder and a storage location. When the file parses, only the game section's keys count;
 * when it does not, its first indented lines are read instead. The fixture writes text to
 * game-1.yml in a fresh temporary folder and reads it back through read_game_file. The other tests
 * call game_file_values, install_dir_for_exe, location_of and conventional_path directly. Most
 * tests loop over case tables and stream the input with each failure, so the failing row can be
 * found.
 */
#include "lutris/game_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/conventional_path.h"
#include "support/lutris_yaml.h"
#include "support/temp_dir.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder; read overwrites the same game-1.yml, so one loop can
// run many cases against one file name.
class GameFileTest : public ::testing::Test {
 protected:
  GameFileValues read(const std::string& yaml) {
    // Binary mode lets CRLF line endings reach the reader unchanged. The ofstream is a temporary,
    // so it is destroyed, and the file flushed and closed, before the next line opens it.
    std::ofstream(dir_.path() / "game-1.yml", std::ios::binary) << yaml;
    return read_game_file("game-1", dir_.path().string());
  }
  testing::TempFolder dir_{"game-file-test-"};
};

TEST_F(GameFileTest, ValuesOfTheGameSectionAsYamlReadsThem) {
  struct Case {
    std::string yaml;
    std::optional<std::string> exe, prefix;
  };
  // Only keys under game count: a top-level exe, other sections and keys with other names are
  // ignored. Null, sequence or mapping values give nothing, as does a game that is a scalar. A
  // literal block keeps its final newline; a stripped folded block joins its lines with a space.
  const Case cases[] = {
      {"game:\n  exe: /g/Foo/foo.exe\n  prefix: /p/foo\n", "/g/Foo/foo.exe", "/p/foo"},
      {"game:\r\n  exe: \"/g/Quoted Game/a.exe\"\r\n", "/g/Quoted Game/a.exe", std::nullopt},
      {"\xEF\xBB\xBFgame: {exe: '/g/flow.exe', prefix: \"/p\"}\n", "/g/flow.exe", "/p"},
      {"exe: /top/level.exe\ngame:\n  prefix: /p\n", std::nullopt, "/p"},
      {"game:\n  exe: /first.exe\nother:\n  exe: /second.exe\n", "/first.exe", std::nullopt},
      {"system:\n  exe: /system.exe\ngame:\n  exe: /game.exe\n", "/game.exe", std::nullopt},
      // Lutris reads a repeated key as its last value, and quotes inside quotes as part of it.
      {"game:\n  exe:   \n  exe: /later.exe\n", "/later.exe", std::nullopt},
      {"game:\n  exe: \"'/both/quotes.exe'\"\n", "'/both/quotes.exe'", std::nullopt},
      {"game:\n  exe: /g/Foo/foo.exe  # the launcher\n", "/g/Foo/foo.exe", std::nullopt},
      {"game:\n  exe: |\n    /g/literal.exe\n  prefix: >-\n    /p/folded\n    name\n",
       "/g/literal.exe\n", "/p/folded name"},
      {"game:\n  exe: ~\n  prefix: null\n", std::nullopt, std::nullopt},
      {"game:\n  exe: [/a.exe]\n  prefix: {p: /p}\n", std::nullopt, std::nullopt},
      {"game: /not/a/section\n", std::nullopt, std::nullopt},
      {"game:\n  executable: /not/exe\n  prefixes: x\n", std::nullopt, std::nullopt},
      // Values and sections given through an alias are the anchored ones.
      {"paths:\n  e: &e /g/aliased.exe\ngame:\n  exe: *e\n  prefix: &p !!str /p/anchored\n",
       "/g/aliased.exe", "/p/anchored"},
      {"base: &g\n  exe: /g/shared.exe\ngame: *g\n", "/g/shared.exe", std::nullopt},
  };
  // Streaming the yaml after each expectation names the row that failed.
  for (const auto& [yaml, exe, prefix] : cases) {
    GameFileValues values = read(yaml);
    EXPECT_EQ(values.exe, exe) << yaml;
    EXPECT_EQ(values.prefix, prefix) << yaml;
  }
}

// What Lutris writes for paths that do not fit on a line, hold other characters than ASCII, or
// need quotes; python3-yaml writes them as Lutris does.
TEST_F(GameFileTest, PathsAsLutrisWritesThem) {
  // Each pair is an exe and a prefix that the writer must wrap or quote to read back unchanged.
  // Examples are a long path, non-ASCII text, a colon, a hash or a leading ampersand, and "~" and
  // "yes", which YAML would otherwise read as null and a boolean.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/deck/Games/The Witcher 3 Wild Hunt Game Of The Year Edition/drive_c/Program Files "
       "(x86)/CD Projekt Red/The Witcher 3/bin/x64/witcher3.exe",
       "/home/deck/Games/The Witcher 3 Wild Hunt Game Of The Year Edition"},
      {"/home/deck/Games/Pok\u00e9mon Caf\u00e9 Mix Deluxe Collector Edition for the Whole "
       "Family/drive_c/Pok\u00e9mon/game.exe",
       "/home/deck/Games/Pok\u00e9mon Caf\u00e9"},
      {"/home/deck/Games/A: B #1 Don't/x.exe", "&/home/deck/Games/[GOG] Odd "},
      {"~", "yes"},
  };
  // Each round overwrites game-1.yml through the shared writer, and the values must come back byte
  // for byte.
  for (const auto& [exe, prefix] : cases) {
    testing::write_lutris_yaml(testing::lutris_game_config(exe, prefix),
                               dir_.path() / "game-1.yml");
    GameFileValues values = read_game_file("game-1", dir_.path().string());
    EXPECT_EQ(values.exe, exe);
    EXPECT_EQ(values.prefix, prefix);
  }
}

// A file that is no YAML is what Lutris reads as empty; its lines still say where the game was.
TEST_F(GameFileTest, FileThatIsNoYamlIsReadByItsFirstIndentedLines) {
  struct Case {
    std::string yaml;
    std::optional<std::string> exe, prefix;
  };
  // Tabs used for indentation or an unclosed bracket stop the text from parsing. The line reader
  // then takes the first exe line under game. Blank-only values give "" rather than a later line,
  // and one layer of each quote kind is stripped, unlike the YAML reading above. Non-ASCII blanks
  // are trimmed like spaces.
  const Case cases[] = {
      {"game:\n\texe:   '/g/single.exe'   \n", "/g/single.exe", std::nullopt},
      {"game:\n\u00A0 exe:\u2003/unicode-blanks.exe\u3000\n", "/unicode-blanks.exe", std::nullopt},
      {"game:\n\texe:   \n  exe: /later.exe\n", "", std::nullopt},
      {"game:\n\texe: \"'/both/quotes.exe'\"\n", "/both/quotes.exe", std::nullopt},
      {"game: [\n  exe: /first.exe\nother:\n  exe: /second.exe\n", "/first.exe", std::nullopt},
  };
  for (const auto& [yaml, exe, prefix] : cases) {
    GameFileValues values = read(yaml);
    EXPECT_EQ(values.exe, exe) << yaml;
    EXPECT_EQ(values.prefix, prefix) << yaml;
  }
}

// A placeholder prefix left by an installer is no prefix: read as YAML there is none; read by
// lines, a later line may give one.
TEST(GameFileValues, APrefixTheFilterRefusesIsNone) {
  // The filter refuses only the literal placeholder; every other prefix is accepted.
  const auto real = [](std::string_view prefix) { return prefix != "$GAMEDIR"; };
  // Parsed as YAML, a refused game prefix gives no prefix; the wine section's prefix is not taken
  // in its place.
  EXPECT_EQ(
      game_file_values("game:\n  exe: /g/a.exe\n  prefix: $GAMEDIR\nwine:\n  prefix: /p\n", real)
          .prefix,
      std::nullopt);
  EXPECT_EQ(game_file_values("game:\n  exe: /g/a.exe\n  prefix: /p\n", real).prefix, "/p");
  // The tab makes this text unparseable, so lines are read: the refused first prefix line is
  // passed over and the wine section's later line gives "/p".
  EXPECT_EQ(game_file_values("game:\n\tprefix: $GAMEDIR\nwine:\n  prefix: /p\n", real).prefix,
            "/p");
}

// Bad UTF-8, a missing file, no config path, an empty one and a folder named like the file all
// give no exe.
TEST_F(GameFileTest, UnreadableFilesGiveNeitherValue) {
  EXPECT_FALSE(read("game:\n  exe: /g/\xFF.exe\n").exe);  // not UTF-8
  EXPECT_FALSE(read_game_file("missing", dir_.path().string()).exe);
  EXPECT_FALSE(read_game_file(std::nullopt, dir_.path().string()).exe);
  EXPECT_FALSE(read_game_file("", dir_.path().string()).exe);
  fs::create_directory(dir_.path() / "folder.yml");
  EXPECT_FALSE(read_game_file("folder", dir_.path().string()).exe);
}

TEST_F(GameFileTest, AbsoluteConfigpathReplacesTheFolder) {
  std::ofstream(dir_.path() / "elsewhere.yml") << "game:\n  exe: /x.exe\n";
  // The absolute config path is used as it stands, with ".yml" appended, so the folder argument is
  // never consulted.
  EXPECT_EQ(read_game_file((dir_.path() / "elsewhere").string(), "/no/such/folder").exe, "/x.exe");
}

// "nested" and "deeper" overlap so that the longest root must win, and "deeper" carries a trailing
// slash for CleanRoots to remove.
const StorageRoots kRoots = {{"internal", "/home/player/Games"},
                             {"sd", "/run/media/sd"},
                             {"nested", "/mnt"},
                             {"deeper", "/mnt/games/"}};

TEST(InstallDirTest, FromExe) {
  // What listing and moving take (the exe's parent as the last resort), and what a removal takes.
  struct Case {
    std::string exe;
    std::optional<std::string> folder;
    std::optional<std::string> for_removal;
  };
  // The folder is the first component under the matching root, after "//", "." and ".." are
  // resolved. Without a root, it is the two components after the last drive_c, or the exe itself
  // when fewer remain. For example, "/x/drive_c/a/drive_c/b/c/d.exe" gives ".../b/c". Only the
  // default fallback takes the exe's parent, such as "/opt/games" or "" for "foo.exe". A root
  // itself, "/" and "" give nothing for removal.
  const Case cases[] = {
      {"/home/player/Games/Foo/drive_c/Foo/foo.exe", "/home/player/Games/Foo",
       "/home/player/Games/Foo"},
      {"/run/media/sdcard/Games/x.exe", "/run/media/sdcard/Games", std::nullopt},  // no sdcard root
      {"/home/player/Games2/Foo/foo.exe", "/home/player/Games2/Foo", std::nullopt},
      {"/run/media/sd//Bar/bar.exe", "/run/media/sd/Bar", "/run/media/sd/Bar"},
      {"/mnt/games//Bar/./baz/../bar.exe", "/mnt/games/Bar", "/mnt/games/Bar"},
      {"/mnt/games/Baz/baz.exe", "/mnt/games/Baz", "/mnt/games/Baz"},  // the longest root decides
      {"/mnt/games", "/mnt", std::nullopt},
      {"/home/player/Games", "/home/player", std::nullopt},  // nothing after the root
      {"/run/media/sd/foo.exe", "/run/media/sd/foo.exe", "/run/media/sd/foo.exe"},
      {"/home/u/.wine/drive_c/Program Files/Foo/bin/foo.exe",
       "/home/u/.wine/drive_c/Program Files/Foo", "/home/u/.wine/drive_c/Program Files/Foo"},
      {"/x/drive_c/a/drive_c/b/c/d.exe", "/x/drive_c/a/drive_c/b/c", "/x/drive_c/a/drive_c/b/c"},
      {"/x/drive_c/Foo/foo.exe", "/x/drive_c/Foo/foo.exe", "/x/drive_c/Foo/foo.exe"},
      {"/opt/games/foo.exe", "/opt/games", std::nullopt},
      {"foo.exe", "", std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& [exe, folder, for_removal] : cases) {
    EXPECT_EQ(install_dir_for_exe(exe, storage::CleanRoots(kRoots)), folder) << exe;
    EXPECT_EQ(install_dir_for_exe(exe, storage::CleanRoots(kRoots), FolderFallback::none),
              for_removal)
        << exe;
  }
}

TEST(LocationOfTest, LongestHoldingRootWins) {
  struct Case {
    std::string folder, key;
  };
  // Roots match by whole components, so "/run/media/sdcard" and "Games2" fall under no root;
  // "/mnt/games/Foo" picks "deeper" over "nested".
  const Case cases[] = {
      {"/mnt/games/Foo", "deeper"},
      {"/mnt/other", "nested"},
      {"/run/media/sdcard/x", "missing"},
      {"/home/player/Games2/Foo", "missing"},
      {"/home/player/Games", "internal"},
      {"/srv/games/Foo", "missing"},
      {"", "missing"},
  };
  for (const auto& [folder, key] : cases) {
    EXPECT_EQ(location_of(folder, storage::CleanRoots(kRoots)), key) << folder;
  }
  // Between two equal roots the first listed wins, and the empty root does not win over them.
  EXPECT_EQ(
      location_of("/a/b", storage::CleanRoots({{"first", "/a"}, {"second", "/a"}, {"empty", ""}})),
      "first");
}

TEST(ConventionalPathTest, LeavesPathsWithoutAliasesAlone) {
  // On this machine /home and /mnt are no links, so nothing is rewritten.
  for (const char* path : {"/home/player/Games", "/var/home/player", "/mnt/sd", ""}) {
    // Paths with no linked component come back unchanged, and the empty path stays empty.
    EXPECT_EQ(storage::conventional_path(path), path);
  }
}

}  // namespace
}  // namespace tarnwick::lutris

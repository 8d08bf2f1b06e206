/*
 * Checks replace_path against a table of named texts and holds_path against a few of the same
 * situations. Each case gives a text, the text expected back, and an old and a new path that
 * default to one game folder's move.
 */
#include "migration/path_occurrence.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::migration {
namespace {

// Names each instantiated test after its case, so a failure shows which situation broke.
constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

struct ReplaceCase {
  std::string name;
  std::string text;
  std::string expected;
  // Defaults shared by most cases; the cases about unusual characters override them.
  std::string old_path = "/games/Foo";
  std::string new_path = "/mnt/sd/Games/Foo";
};

class LutrisRewriteText : public ::testing::TestWithParam<ReplaceCase> {};

// Each case runs replace_path once and compares the whole resulting text.
TEST_P(LutrisRewriteText, ReplacesTheOldPathOnlyWhereItStandsAsAPath) {
  const ReplaceCase& replace = GetParam();
  EXPECT_EQ(replace_path(replace.text, replace.old_path, replace.new_path), replace.expected);
}

// The cases that keep their text show the boundary rules. A space followed by more text, a digit
// or a dot after "/games/Foo" means another folder, and an 'x' or '/' before it means a longer
// path. Spaces and '#' inside old_path itself still match. Replaced text is skipped, so
// "/games/Foo/moved" is not matched again. Splitting the literal in ControlCharacter stops the
// \x01 escape from taking the hex letters "Ba" that follow.
INSTANTIATE_TEST_SUITE_P(
    LutrisRewrite, LutrisRewriteText,
    ::testing::Values(
        ReplaceCase{.name = "ValuesAtLineEnds",
                    .text = "game:\n  exe: /games/Foo\n  prefix: /games/Foo\n",
                    .expected = "game:\n  exe: /mnt/sd/Games/Foo\n  prefix: /mnt/sd/Games/Foo\n"},
        ReplaceCase{
            .name = "StartAndEndOfText", .text = "/games/Foo", .expected = "/mnt/sd/Games/Foo"},
        ReplaceCase{.name = "PathBelow",
                    .text = "exe: /games/Foo/drive_c/foo.exe\n",
                    .expected = "exe: /mnt/sd/Games/Foo/drive_c/foo.exe\n"},
        ReplaceCase{.name = "FolderSharingTheNameUpToASpace",
                    .text = "exe: /games/Foo Deluxe/deluxe.exe\nprefix: /games/Foo Deluxe\n",
                    .expected = "exe: /games/Foo Deluxe/deluxe.exe\nprefix: /games/Foo Deluxe\n"},
        ReplaceCase{.name = "FolderSharingTheNamePrefix",
                    .text = "exe: /games/Foo2/foo.exe\nprefix: /games/Foo.old\n",
                    .expected = "exe: /games/Foo2/foo.exe\nprefix: /games/Foo.old\n"},
        ReplaceCase{.name = "LongerPathEndingInTheOldOne",
                    .text = "exe: /x/games/Foo/foo.exe\nprefix: x/games/Foo\n",
                    .expected = "exe: /x/games/Foo/foo.exe\nprefix: x/games/Foo\n"},
        ReplaceCase{
            .name = "Quoted",
            .text = "exe: \"/games/Foo/foo.exe\"\nprefix: '/games/Foo'\n",
            .expected = "exe: \"/mnt/sd/Games/Foo/foo.exe\"\nprefix: '/mnt/sd/Games/Foo'\n"},
        ReplaceCase{.name = "TrailingWhiteSpaceAndCarriageReturn",
                    .text = "prefix: /games/Foo \t\r\nexe: x\n",
                    .expected = "prefix: /mnt/sd/Games/Foo \t\r\nexe: x\n"},
        ReplaceCase{.name = "UnicodeWhiteSpace",
                    .text = "prefix:\u00a0/games/Foo\u3000\n",
                    .expected = "prefix:\u00a0/mnt/sd/Games/Foo\u3000\n"},
        ReplaceCase{.name = "TwiceOnOneLine",
                    .text = "args: /games/Foo/a.cfg '/games/Foo'\n",
                    .expected = "args: /mnt/sd/Games/Foo/a.cfg '/mnt/sd/Games/Foo'\n"},
        ReplaceCase{.name = "AfterColonOrEquals",
                    .text = "WINEPATH: /opt/bin:/games/Foo/bin\nargs: --data=/games/Foo\n",
                    .expected = "WINEPATH: /opt/bin:/mnt/sd/Games/Foo/bin\n"
                                "args: --data=/mnt/sd/Games/Foo\n"},
        ReplaceCase{.name = "NewPathHoldingTheOldOneIsNotReplacedAgain",
                    .text = "exe: /games/Foo/foo.exe\n",
                    .expected = "exe: /games/Foo/moved/foo.exe\n",
                    .new_path = "/games/Foo/moved"},
        ReplaceCase{.name = "HashAndSpaces",
                    .text = "exe: '/games/#1 Foo/x.exe'\nprefix: /games/#1 Foo\n",
                    .expected = "exe: '/mnt/Bar/x.exe'\nprefix: /mnt/Bar\n",
                    .old_path = "/games/#1 Foo",
                    .new_path = "/mnt/Bar"},
        ReplaceCase{.name = "PatternCharactersAreLiteral",
                    .text = "a: /games/[x].y\nb: /games/x.y\nc: /games/xzy\n",
                    .expected = "a: /mnt/$1\\\nb: /games/x.y\nc: /games/xzy\n",
                    .old_path = "/games/[x].y",
                    .new_path = "/mnt/$1\\"},
        ReplaceCase{.name = "ControlCharacter",
                    .text = "exe: /games/Foo\x01"
                            "Bar/x.exe\nprefix: /games/Foo\n",
                    .expected = "exe: /mnt/x/x.exe\nprefix: /games/Foo\n",
                    .old_path = "/games/Foo\x01"
                                "Bar",
                    .new_path = "/mnt/x"},
        ReplaceCase{.name = "EmptyOldPathChangesNothing",
                    .text = "exe: /games/Foo\n",
                    .expected = "exe: /games/Foo\n",
                    .old_path = ""}),
    case_name);

// The same boundaries as the table: a path below or after '=' counts; a longer name after a space,
// or a path ending in the old one, does not; an empty path is never found.
TEST(PathOccurrence, HoldsPathByTheSameRule) {
  EXPECT_TRUE(holds_path("/games/Foo/foo.exe", "/games/Foo"));
  EXPECT_TRUE(holds_path("--data=/games/Foo", "/games/Foo"));
  EXPECT_FALSE(holds_path("/games/Foo Deluxe/deluxe.exe", "/games/Foo"));
  EXPECT_FALSE(holds_path("/x/games/Foo", "/games/Foo"));
  EXPECT_FALSE(holds_path("/games/Foo", ""));
}

}  // namespace
}  // namespace tarnwick::migration

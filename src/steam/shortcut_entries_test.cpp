/*
 * Tests finding the shortcuts.vdf entry that starts a Lutris game, and removing an entry. Roots
 * come from the fixture helpers. Parameterised cases vary the second entry's launch options and
 * the type of the appid field. Plain tests cover field names in any case, roots without a usable
 * shortcuts map, renumbering after a removal, and removals that change nothing.
 */
#include "steam/shortcut_entries.h"

#include <gtest/gtest.h>

#include "support/shortcuts_fixture.h"

namespace tarnwick::steam {
namespace {

using testing::lutris_launch_options;
using testing::shortcut_entry;
using testing::shortcuts_root;
using testing::vdf_item;
using testing::vdf_string;

// Names each parameterised case by its name field, so a failing case reads as, say, "TopBitSet".
constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

/// A root whose second entry (key "1") has the given launch options.
VdfMap root_with_options(const std::string& options) {
  // Entry "0" starts game 99 and entry "2" starts game 12. So when entry "1" does not match game
  // 12, the search ends at "2", and a lookup always finds something.
  return shortcuts_root({shortcut_entry(100, "Other", lutris_launch_options(99)),
                         shortcut_entry(-2, "Game", options),
                         shortcut_entry(300, "Same Game Again", lutris_launch_options(12))});
}

struct LaunchCase {
  std::string name;
  std::string options;
  std::optional<std::string> key;  ///< the entry found for game 12
};

class FindLutrisShortcut : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(FindLutrisShortcut, MatchesTheGamesLaunchOptions) {
  // An empty key in a case means entry "2" is the expected match.
  const auto found = find_lutris_shortcut(root_with_options(GetParam().options), "12");
  ASSERT_TRUE(found.has_value()) << "entry 2 starts game 12 in every case";
  EXPECT_EQ(found->key, GetParam().key.value_or("2"));
}

// Trimming removes spaces, tabs, a no-break space and a line break around the options. After the
// id, only a blank may follow: a tab, a slash or another digit makes no match. The prefix is
// compared case-sensitively, unlike field names.
INSTANTIATE_TEST_SUITE_P(
    ShortcutEntries, FindLutrisShortcut,
    ::testing::Values(LaunchCase{"Exact", "lutris:rungameid/12", "1"},
                      LaunchCase{"WithArguments", "lutris:rungameid/12 --debug", "1"},
                      LaunchCase{"SurroundingWhiteSpace", " \t lutris:rungameid/12\u00A0\n", "1"},
                      LaunchCase{"LongerId", "lutris:rungameid/123", std::nullopt},
                      LaunchCase{"OtherSeparator", "lutris:rungameid/12/x", std::nullopt},
                      LaunchCase{"TabBeforeArguments", "lutris:rungameid/12\t--debug",
                                 std::nullopt},
                      LaunchCase{"OtherCase", "Lutris:rungameid/12", std::nullopt},
                      LaunchCase{"Empty", "", std::nullopt}),
    case_name);

// The upper-case SHORTCUTS and APPID keys still match, and the entry's key "5" comes back as
// written.
TEST(ShortcutEntries, FieldNamesAreMatchedInAnyAsciiCase) {
  const VdfMap root = {vdf_item(
      "SHORTCUTS", VdfMap{vdf_item("5", VdfMap{vdf_item("APPID", std::int32_t{77}),
                                               vdf_item("launchoptions",
                                                        vdf_string(lutris_launch_options(3)))})})};
  const auto found = find_lutris_shortcut(root, "3");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->key, "5");
  EXPECT_EQ(found->app_id, 77u);
}

struct AppIdCase {
  std::string name;
  std::optional<VdfValue> app_id;  ///< the "appid" field's value; none for no field
  std::optional<std::uint32_t> expected;
};

class ShortcutAppId : public ::testing::TestWithParam<AppIdCase> {};

TEST_P(ShortcutAppId, ComesFromTheFirstAppIdFieldOfA32BitKind) {
  VdfMap entry = {vdf_item("LaunchOptions", vdf_string(lutris_launch_options(4)))};
  if (GetParam().app_id) {
    entry.push_back(vdf_item("appid", *GetParam().app_id));
    // A second appid of 555 follows the tested one, so any result other than the expected one
    // would show a later field being read.
    entry.push_back(vdf_item("appid", std::int32_t{555}));  // a later one never counts
  }
  const auto found = find_lutris_shortcut(shortcuts_root({entry}), "4");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->app_id, GetParam().expected);
}

// An int32 is reinterpreted as unsigned: -1 becomes 4294967295, and -1294967296 becomes
// 3000000000. Pointer and color values pass through unchanged, while a 64-bit number, a string or
// no field give no app id.
INSTANTIATE_TEST_SUITE_P(
    ShortcutEntries, ShortcutAppId,
    ::testing::Values(AppIdCase{"Int32", VdfValue(std::int32_t{12345}), 12345u},
                      AppIdCase{"NegativeInt32", VdfValue(std::int32_t{-1}), 4294967295u},
                      AppIdCase{"TopBitSet", VdfValue(std::int32_t{-1294967296}), 3000000000u},
                      AppIdCase{"Pointer", VdfValue(VdfPointer{3000000000u}), 3000000000u},
                      AppIdCase{"Color", VdfValue(VdfColor{8u}), 8u},
                      AppIdCase{"UInt64", VdfValue(std::uint64_t{8}), std::nullopt},
                      AppIdCase{"String", vdf_string("8"), std::nullopt},
                      AppIdCase{"Missing", std::nullopt, std::nullopt}),
    case_name);

TEST(ShortcutEntries, FindsNothingWithoutAUsableShortcutsMap) {
  const VdfMap entries = {vdf_item("0", shortcut_entry(1, "Game", lutris_launch_options(5)))};
  // Only the first "shortcuts" item counts, even when it holds no map.
  const VdfMap first_not_a_map = {vdf_item("shortcuts", vdf_string("")),
                                  vdf_item("shortcuts", entries)};
  const VdfMap entry_not_a_map = {
      vdf_item("shortcuts", VdfMap{vdf_item("0", vdf_string(lutris_launch_options(5)))})};
  const VdfMap options_not_a_string = {vdf_item(
      "shortcuts", VdfMap{vdf_item("0", VdfMap{vdf_item("LaunchOptions", std::int32_t{5})})})};
  // An empty root. A first shortcuts item that is a string, which hides the real map after it. An
  // entry that is a string with no fields. Launch options stored as an int32, which read as empty
  // options.
  for (const VdfMap& root : {VdfMap{}, first_not_a_map, entry_not_a_map, options_not_a_string}) {
    EXPECT_FALSE(find_lutris_shortcut(root, "5").has_value());
  }
}

// Removing key "1" drops B and renumbers C from "2" to "1". The trailer item outside the shortcuts
// map stays in place.
TEST(ShortcutEntries, RemovingAnEntryRenumbersTheRest) {
  VdfMap root = shortcuts_root(
      {shortcut_entry(1, "A", ""), shortcut_entry(2, "B", ""), shortcut_entry(3, "C", "")});
  root.push_back(vdf_item("trailer", std::int32_t{9}));

  ASSERT_TRUE(remove_shortcut_entry(root, "1"));

  VdfMap expected = shortcuts_root({shortcut_entry(1, "A", ""), shortcut_entry(3, "C", "")});
  expected.push_back(vdf_item("trailer", std::int32_t{9}));
  EXPECT_EQ(root, expected);
}

TEST(ShortcutEntries, RemovingAMissingEntryChangesNothing) {
  VdfMap root = shortcuts_root({shortcut_entry(1, "A", ""), shortcut_entry(2, "B", "")});
  // Keys that are not numbered yet stay as they are when nothing is removed.
  std::get<VdfMap>(root[0].value)[1].key.text = "7";
  const VdfMap before = root;
  // Keys are compared exactly. "2" no longer exists after the rename to "7", "07" is not "7", and
  // "shortcuts" is the root's key, not an entry's.
  for (const char* key : {"2", "", "07", "shortcuts"}) {
    EXPECT_FALSE(remove_shortcut_entry(root, key)) << key;
    EXPECT_EQ(root, before);
  }
  VdfMap no_shortcuts = {vdf_item("other", VdfMap{vdf_item("0", VdfMap{})})};
  // Without a shortcuts item, nothing is removed, even though another map holds an entry keyed
  // "0".
  EXPECT_FALSE(remove_shortcut_entry(no_shortcuts, "0"));
}

}  // namespace
}  // namespace tarnwick::steam

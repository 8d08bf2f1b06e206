/*
 * Parameterized checks of is_app_id_entry over integer, float, string and other JSON entries, for
 * ids below and above 2^31. A further test shows the erase keeping the order of the rest and a
 * second call finding nothing.
 */
#include "steam/collection_app_ids.h"

#include <gtest/gtest.h>

namespace tarnwick::steam {
namespace {

using core::Json;

// One case; entry is parsed from JSON text in each test run.
struct EntryCase {
  const char* entry;  ///< JSON text of one "added" entry
  std::uint32_t app_id;
  bool matches;
};

class CollectionAppIdEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(CollectionAppIdEntry, MatchesTheIdsIntegerAndDecimalForms) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(is_app_id_entry(Json::parse(c.entry), c.app_id), c.matches)
      << c.entry << " for app id " << c.app_id;
}

// For 12345, -12345 fails because the signed reading of an id below 2^31 is the id itself.
// 7294967296 is 3000000000 + 2^32, a form that matches only ids below 2^31. For id 0, both 0 and
// 2^32 match.
INSTANTIATE_TEST_SUITE_P(
    CollectionAppIds, CollectionAppIdEntry,
    ::testing::Values(
        // Below 2^31: the id, the id + 2^32, and their decimal strings.
        EntryCase{"12345", 12345, true}, EntryCase{"4294979641", 12345, true},
        EntryCase{R"("12345")", 12345, true}, EntryCase{R"("+12345")", 12345, true},
        EntryCase{R"("012345")", 12345, true}, EntryCase{R"("4294979641")", 12345, true},
        EntryCase{"-12345", 12345, false}, EntryCase{"12345.0", 12345, false},
        EntryCase{"1.2345e4", 12345, false}, EntryCase{R"("12345.0")", 12345, false},
        EntryCase{R"(" 12345")", 12345, false}, EntryCase{R"("12345 ")", 12345, false},
        EntryCase{R"("+-12345")", 12345, false}, EntryCase{R"("0x3039")", 12345, false},
        EntryCase{R"("")", 12345, false}, EntryCase{R"("+")", 12345, false},
        EntryCase{"12346", 12345, false}, EntryCase{"true", 1, false}, EntryCase{"null", 0, false},
        EntryCase{"[12345]", 12345, false}, EntryCase{R"({"appid": 12345})", 12345, false},
        // From 2^31 on: the id unsigned and as its signed 32-bit reading (id - 2^32).
        EntryCase{"3000000000", 3000000000u, true}, EntryCase{"-1294967296", 3000000000u, true},
        EntryCase{R"("3000000000")", 3000000000u, true},
        EntryCase{R"("-1294967296")", 3000000000u, true},
        EntryCase{"3000000000.0", 3000000000u, false}, EntryCase{"7294967296", 3000000000u, false},
        EntryCase{"4294967295", 4294967295u, true}, EntryCase{"-1", 4294967295u, true},
        // Past the signed 64-bit range nothing matches, whatever the low bits.
        EntryCase{"18446744073709551615", 4294967295u, false},
        EntryCase{R"("9223372036854775808")", 0, false}, EntryCase{"0", 0, true},
        EntryCase{"4294967296", 0, true}));

TEST(CollectionAppIds, RemovesEveryMatchAndKeepsTheOrderOfTheRest) {
  // Matches sit at mixed positions. The float 12345.0 and the padded " 12345" survive as
  // non-matches.
  Json added = Json::parse(R"([1, 12345, "a", "12345", 2, 4294979641, 12345.0, " 12345", 3])");
  EXPECT_TRUE(remove_app_id_entries(added, 12345));
  EXPECT_EQ(added, Json::parse(R"([1, "a", 2, 12345.0, " 12345", 3])"));
  // A second call finds nothing, returns false and leaves the array as it was.
  EXPECT_FALSE(remove_app_id_entries(added, 12345));
  EXPECT_EQ(added, Json::parse(R"([1, "a", 2, 12345.0, " 12345", 3])"));
}

}  // namespace
}  // namespace tarnwick::steam

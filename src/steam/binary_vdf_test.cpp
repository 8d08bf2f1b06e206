/*
 * Checks the binary VDF reader and writer against byte strings built by hand, so neither side is
 * tested only against the other. Parameterised suites cover the layout of each value kind, where
 * wide strings end, and the message and offset of each fault. Single tests cover whole files with
 * every kind, an empty input, a root without its end byte, trailing bytes, and the 64-level
 * nesting limit. Each valid input is parsed with parse_binary_vdf, and where the test encodes, the
 * output of encode_binary_vdf must equal the same bytes.
 */
#include "steam/binary_vdf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/shortcuts_fixture.h"

namespace tarnwick::steam {
namespace {

using testing::shortcut_entry;
using testing::shortcuts_root;
using testing::vdf_item;
using testing::vdf_string;

// Names each instantiated case after its name field, so a failure reports the case as written in
// the table rather than by its index.
constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

// Builders for hand-written file bytes, so expectations do not depend on the encoder.
std::string byte(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }
// A key or narrow string as stored is its bytes followed by one zero byte, so key("") is the
// single byte 0x00.
std::string key(std::string_view text) { return std::string(text) + '\0'; }
// Writes the low size bytes of value, least significant first: little_endian(42, 4) gives 2A 00 00
// 00. With size 7 the eighth byte is dropped, as Int64CutShort needs.
std::string little_endian(std::uint64_t value, std::size_t size) {
  std::string bytes;
  for (std::size_t index = 0; index < size; ++index)
    bytes += byte(static_cast<std::uint8_t>(value >> (8 * index)));
  return bytes;
}
// 0x08 closes a map, and the root is closed by it too, which is why encoding the empty tree yields
// this one byte.
const std::string kEnd = byte(0x08);

// Encodes tree, checks that parsing the result gives back an equal tree, and returns the bytes for
// further checks. It uses EXPECT rather than ASSERT because GoogleTest's fatal assertions only
// work in functions returning void.
std::string encode_and_check_round_trip(const VdfMap& tree) {
  const std::string bytes = encode_binary_vdf(tree);
  const auto parsed = parse_binary_vdf(bytes);
  EXPECT_TRUE(parsed.has_value()) << parsed.error().message();
  if (parsed) {
    EXPECT_EQ(*parsed, tree);
  }
  return bytes;
}

// --- layout of each value kind ------------------------------------------------------------------

struct KindCase {
  std::string name;
  VdfItem item;
  std::string bytes;  ///< the item alone, without the root's end byte
};

class BinaryVdfKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(BinaryVdfKind, ReadsAndWritesItsBytes) {
  const KindCase& c = GetParam();
  // Each case is one item directly under the root, so the root's end byte is added here on reading
  // and expected here on writing.
  const auto parsed = parse_binary_vdf(c.bytes + kEnd);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(*parsed, VdfMap{c.item});
  EXPECT_EQ(encode_binary_vdf(VdfMap{c.item}), c.bytes + kEnd);
}

INSTANTIATE_TEST_SUITE_P(
    BinaryVdf, BinaryVdfKind,
    ::testing::Values(
        KindCase{"EmptyMap", vdf_item("m", VdfMap{}), byte(0x00) + key("m") + kEnd},
        KindCase{"Map", vdf_item("tags", VdfMap{vdf_item("0", vdf_string("RPG"))}),
                 byte(0x00) + key("tags") + byte(0x01) + key("0") + key("RPG") + kEnd},
        KindCase{"String", vdf_item("AppName", vdf_string("Game")),
                 byte(0x01) + key("AppName") + key("Game")},
        KindCase{"EmptyStringAndKey", vdf_item("", vdf_string("")), byte(0x01) + key("") + key("")},
        KindCase{"Int32", vdf_item("appid", std::int32_t{-1234567890}),
                 byte(0x02) + key("appid") + little_endian(0xB669FD2E, 4)},
        KindCase{"Float", vdf_item("f", VdfFloat{0x3FC00000}),
                 byte(0x03) + key("f") + little_endian(0x3FC00000, 4)},
        // A signalling NaN's pattern must survive: the value is never turned into a number.
        KindCase{"FloatNaNPattern", vdf_item("f", VdfFloat{0x7F800001}),
                 byte(0x03) + key("f") + little_endian(0x7F800001, 4)},
        KindCase{"Pointer", vdf_item("p", VdfPointer{0x11223344}),
                 byte(0x04) + key("p") + little_endian(0x11223344, 4)},
        KindCase{"WideString", vdf_item("w", VdfWideString{std::string("A\0\xE9\0", 4)}),
                 byte(0x05) + key("w") + std::string("A\0\xE9\0\0\0", 6)},
        KindCase{"Color", vdf_item("c", VdfColor{0xFF8000FF}),
                 byte(0x06) + key("c") + little_endian(0xFF8000FF, 4)},
        KindCase{"UInt64", vdf_item("u", std::numeric_limits<std::uint64_t>::max()),
                 byte(0x07) + key("u") + little_endian(~std::uint64_t{0}, 8)},
        KindCase{"Int64", vdf_item("l", std::numeric_limits<std::int64_t>::min()),
                 byte(0x0A) + key("l") + little_endian(std::uint64_t{1} << 63, 8)},
        KindCase{"Latin1KeyAndString", VdfItem{VdfText{"Café", true}, VdfText{"Pokémon", true}},
                 byte(0x01) + key("Caf\xE9") + key("Pok\xE9mon")}),
    case_name);

// --- whole files ---------------------------------------------------------------------------------

VdfMap file_with_every_kind() {
  // One entry carries every value kind that shortcut_entry does not add, with a negative id,
  // non-ASCII text and a Latin-1 key and value. It sits between two ordinary entries, so the
  // whole-file tests exercise all of them inside an entry.
  VdfMap odd_entry = shortcut_entry(-5, "Ökö", "lutris:rungameid/7 --debug");
  odd_entry.push_back(vdf_item("Float", VdfFloat{0xBF800000}));
  odd_entry.push_back(vdf_item("Pointer", VdfPointer{0xDEADBEEF}));
  odd_entry.push_back(vdf_item("Color", VdfColor{0x00FF00FF}));
  odd_entry.push_back(vdf_item("Big", std::uint64_t{76561197960287930}));
  odd_entry.push_back(vdf_item("Signed", std::int64_t{-76561197960287930}));
  odd_entry.push_back(vdf_item("Wide", VdfWideString{std::string("S\0t\0", 4)}));
  odd_entry.push_back(VdfItem{VdfText{"Dossier préféré", true}, VdfText{"Jeux vidéo", true}});
  // Wrapping the leaf map five times gives a chain of six maps under "nested", well inside the
  // 64-level limit.
  VdfMap deep = {vdf_item("leaf", std::int32_t{1})};
  for (int level = 0; level < 5; ++level) deep = {vdf_item("level", std::move(deep))};
  odd_entry.push_back(vdf_item("nested", std::move(deep)));

  // The root also gets an item after the shortcuts map, so the writer must keep items that follow
  // it.
  VdfMap root = shortcuts_root({shortcut_entry(-1'000'000'000, "Game A", "lutris:rungameid/1"),
                                odd_entry, shortcut_entry(7, "Game C", "")});
  root.push_back(vdf_item("after", vdf_string("x")));
  return root;
}

TEST(BinaryVdf, FileWithEveryKindRoundTripsByteForByte) {
  // Beyond the round trip, re-encoding the parsed tree must give the very bytes it came from.
  const std::string bytes = encode_and_check_round_trip(file_with_every_kind());
  const auto parsed = parse_binary_vdf(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(encode_binary_vdf(*parsed), bytes);
}

TEST(BinaryVdf, EmptyInputIsAnEmptyRoot) {
  const auto parsed = parse_binary_vdf("");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->empty());
  // An empty input and a lone end byte both mean an empty root, but the writer emits the end byte
  // even for an empty tree.
  EXPECT_EQ(encode_binary_vdf({}), kEnd);
}

TEST(BinaryVdf, OnlyTheRootMayLackItsEndByteAtTheEndOfTheData) {
  const VdfMap tree = file_with_every_kind();
  const std::string bytes = encode_binary_vdf(tree);
  // The last encoded byte is the root's end byte, and dropping it must still give the whole tree.
  const auto without_root_end =
      parse_binary_vdf(std::string_view(bytes).substr(0, bytes.size() - 1));
  ASSERT_TRUE(without_root_end.has_value()) << without_root_end.error().message();
  EXPECT_EQ(*without_root_end, tree);

  // Three maps open, none closed: a file cut short, which writing back would seal as whole.
  const auto all_open = parse_binary_vdf(byte(0x00) + key("shortcuts") + byte(0x00) + key("0"));
  ASSERT_FALSE(all_open.has_value());
  // The input is 14 bytes long: the map type, "shortcuts" and its zero take 11, and the inner
  // map's type, "0" and its zero take 3 more. The fault is therefore reported at the end of the
  // data.
  EXPECT_EQ(all_open.error().message(), "truncated shortcuts.vdf at offset 14");
  // vdf_fault_offset gives the same offset as a number, matching the one in the message.
  EXPECT_EQ(vdf_fault_offset(all_open.error()), 14u);
}

TEST(BinaryVdf, BytesAfterTheRootsEndAreIgnored) {
  const std::string bytes = encode_binary_vdf(file_with_every_kind());
  // 0x09 is not a known type, so this passes only if nothing after the root's end byte is read.
  const auto parsed = parse_binary_vdf(bytes + "\x09garbage");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(*parsed, file_with_every_kind());
}

// --- wide strings -------------------------------------------------------------------------------

struct WideCase {
  std::string name;
  std::string after_key;  ///< the value's bytes as stored, then whatever follows
  std::string value;      ///< the bytes the value holds
  std::string following;  ///< what is left for the next item
};

class BinaryVdfWide : public ::testing::TestWithParam<WideCase> {};

TEST_P(BinaryVdfWide, EndsAtTheFirstZeroPairKeepingWholeCodeUnits) {
  const WideCase& c = GetParam();
  // Each case's bytes follow a wide-string item keyed "w". Whatever is in following must then
  // parse as a second item.
  const auto parsed = parse_binary_vdf(byte(0x05) + key("w") + c.after_key + c.following);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  ASSERT_GE(parsed->size(), 1u);
  // ASSERT_GE above makes sure index 0 exists, and std::get throws if the first item is not a wide
  // string.
  EXPECT_EQ(std::get<VdfWideString>((*parsed)[0].value).bytes, c.value);
  // A second item appears only if the wide string ended at exactly the right byte. One byte too
  // few or too many would break the Int32 item that follows.
  EXPECT_EQ(parsed->size(), c.following.empty() ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    BinaryVdf, BinaryVdfWide,
    ::testing::Values(
        WideCase{"Empty", std::string("\0\0", 2), "", ""},
        WideCase{"TwoCodeUnits", std::string("A\0B\0\0\0", 6), std::string("A\0B\0", 4),
                 byte(0x02) + key("n") + little_endian(1, 4)},
        // "A\0" then "\0\0": the first pair starts at an odd distance, one byte into the
        // terminator; the value keeps that byte and the item ends one byte further on.
        WideCase{"OddPairTakesOneMoreByte", std::string("A\0\0\0", 4), std::string("A\0", 2), ""},
        // "A" then U+0100: the zero pair straddling the two units is text, not the end.
        WideCase{"ZeroPairAcrossTwoUnitsIsText", std::string("A\0\0\x01\0\0", 6),
                 std::string("A\0\0\x01", 4), byte(0x02) + key("n") + little_endian(1, 4)}),
    case_name);

// --- faults ------------------------------------------------------------------------------------

struct FaultCase {
  std::string name;
  std::string bytes;
  std::string message;
};

class BinaryVdfFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BinaryVdfFault, FailsWithKindAndOffset) {
  // The whole message is compared, so both the kind of fault and its byte offset must match.
  const auto parsed = parse_binary_vdf(GetParam().bytes);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), GetParam().message);
}

// One type byte, 6 bytes for "appid" and its zero, and 4 value bytes, so an item placed after it
// starts at offset 11.
const std::string kInt32Item = byte(0x02) + key("appid") + little_endian(42, 4);  // 11 bytes

// Truncations are reported where the part that could not be completed begins. With only a type
// byte, the key would start at 1. After the type and "appid\0", a value starts at 7, and after a
// one-letter key at 3. A second item's key starts at 11 + 1 = 12 and its value at 14. Map ends
// count too: in InnerMapWithoutEndByte the inner map closes at 17, so the outer end byte is
// missing at 18. Unknown types are reported after their key, at 3 for "k" and 15 for "kk", so a
// missing key is found first, as offset 4 shows.
INSTANTIATE_TEST_SUITE_P(
    BinaryVdf, BinaryVdfFault,
    ::testing::Values(
        FaultCase{"EndsAfterTypeByte", byte(0x01), "truncated shortcuts.vdf at offset 1"},
        FaultCase{"KeyWithoutTerminator", kInt32Item + byte(0x02) + "app",
                  "truncated shortcuts.vdf at offset 12"},
        FaultCase{"EndsRightAfterInt32Key", byte(0x02) + key("appid"),
                  "truncated shortcuts.vdf at offset 7"},
        FaultCase{"Int32CutShort", byte(0x02) + key("a") + "\x01\x02\x03",
                  "truncated shortcuts.vdf at offset 3"},
        FaultCase{"FloatCutShort", byte(0x03) + key("a") + "\x01",
                  "truncated shortcuts.vdf at offset 3"},
        FaultCase{"PointerCutShort", byte(0x04) + key("a"), "truncated shortcuts.vdf at offset 3"},
        FaultCase{"ColorCutShort", byte(0x06) + key("a") + "\x01\x02",
                  "truncated shortcuts.vdf at offset 3"},
        FaultCase{"UInt64CutShort", byte(0x07) + key("a") + little_endian(1, 4) + "\x01\x02\x03",
                  "truncated shortcuts.vdf at offset 3"},
        FaultCase{"Int64CutShort", kInt32Item + byte(0x0A) + key("a") + little_endian(1, 7),
                  "truncated shortcuts.vdf at offset 14"},
        FaultCase{"StringWithoutTerminator", byte(0x01) + key("AppName") + "Gam",
                  "truncated shortcuts.vdf at offset 9"},
        FaultCase{"WideStringWithoutZeroPair", byte(0x05) + key("w") + std::string("A\0B", 3),
                  "truncated shortcuts.vdf at offset 3"},
        FaultCase{"WideStringOddPairAtTheEnd", byte(0x05) + key("w") + std::string("A\0\0", 3),
                  "truncated shortcuts.vdf at offset 3"},
        // Taken for a terminator, the unit "\0\x02" would swallow the byte after the pair.
        FaultCase{"WideStringOddZeroPairIsNoTerminator",
                  byte(0x05) + key("w") + std::string("A\0\0", 3) + byte(0x02),
                  "truncated shortcuts.vdf at offset 3"},
        // Only the root may lack its end byte: a nested map cut at its end lost its tail.
        FaultCase{"NestedMapWithoutEndByte", byte(0x00) + key("s") + kInt32Item,
                  "truncated shortcuts.vdf at offset 14"},
        FaultCase{"InnerMapWithoutEndByte",
                  byte(0x00) + key("s") + byte(0x00) + key("0") + kInt32Item + kEnd,
                  "truncated shortcuts.vdf at offset 18"},
        FaultCase{
            "CutInsideNestedMap",
            byte(0x00) + key("s") + byte(0x00) + key("0") + byte(0x02) + key("appid") + "\x01",
            "truncated shortcuts.vdf at offset 13"},
        FaultCase{"UnknownType", byte(0x09) + key("k"), "unknown data type 0x9 at offset 3"},
        FaultCase{"UnknownTypeAfterAnItem", kInt32Item + byte(0xFF) + key("kk") + "rest",
                  "unknown data type 0xff at offset 15"},
        FaultCase{"KeyIsReadBeforeTheTypeIsChecked", byte(0x00) + key("m") + byte(0x0B),
                  "truncated shortcuts.vdf at offset 4"},
        FaultCase{"UnknownTypeInNestedMap", byte(0x00) + key("m") + byte(0x0B) + key(""),
                  "unknown data type 0xb at offset 5"}),
    case_name);

/// `levels` maps, each the only item of the one above it, below the root.
std::string nested_maps(int levels) {
  // Each level adds its opening type byte, the key "k" and a zero, and all end bytes follow at the
  // bottom. The root's own end byte is left out, since only the root may omit it.
  std::string bytes;
  for (int level = 0; level < levels; ++level) bytes += byte(0x00) + key("k");
  for (int level = 0; level < levels; ++level) bytes += kEnd;
  return bytes;
}

TEST(BinaryVdf, MapsMayNestSixtyFourLevelsBelowTheRoot) {
  // Adding the root's end byte makes the input exactly what the writer emits, so the re-encoding
  // comparison is exact.
  const std::string bytes = nested_maps(64) + kEnd;
  const auto parsed = parse_binary_vdf(bytes);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(encode_binary_vdf(*parsed), bytes);
}

TEST(BinaryVdf, AMapSixtyFiveLevelsDownIsRefusedWhereItStarts) {
  // The fault lies at 195, long before the end bytes, so the missing root end byte plays no part.
  const auto parsed = parse_binary_vdf(nested_maps(65));
  ASSERT_FALSE(parsed.has_value());
  // Each level takes 3 bytes: type, "k", 0x00; the 65th map's items would start at 195.
  EXPECT_EQ(parsed.error().message(), "dicts nested more than 64 deep at offset 195");
  EXPECT_EQ(vdf_fault_offset(parsed.error()), 195u);
}

// So many levels would overflow the stack of a parser that recursed into all of them.
TEST(BinaryVdf, AHundredThousandLevelsAreRefusedWithoutRecursingThatDeep) {
  // The offset is still 195: the refusal happens at the 65th level, however deep the input goes.
  const auto parsed = parse_binary_vdf(nested_maps(100'000));
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), "dicts nested more than 64 deep at offset 195");
  EXPECT_EQ(vdf_fault_offset(parsed.error()), 195u);
}

}  // namespace
}  // namespace tarnwick::steam

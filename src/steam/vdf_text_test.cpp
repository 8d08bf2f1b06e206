#include "steam/vdf_text.h"

#include <gtest/gtest.h>

namespace tarnwick::steam {
namespace {

constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

struct DecodeCase {
  std::string name;
  std::string bytes;
  VdfText expected;
};

class VdfTextDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(VdfTextDecode, DecodesAndWritesBackTheSameBytes) {
  const DecodeCase& c = GetParam();
  const VdfText decoded = decode_vdf_text(c.bytes);
  EXPECT_EQ(decoded, c.expected);
  std::string written;
  append_vdf_text(written, decoded);
  EXPECT_EQ(written, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    VdfText, VdfTextDecode,
    ::testing::Values(DecodeCase{"Empty", "", {"", false}},
                      DecodeCase{"Ascii", "AppName", {"AppName", false}},
                      DecodeCase{"Utf8", "Caf\xC3\xA9 \xE2\x98\x83", {"Café ☃", false}},
                      DecodeCase{"Latin1Byte", "Caf\xE9", {"Café", true}},
                      // 0xC3 0x28 is no UTF-8 sequence, so both bytes are Latin-1 characters.
                      DecodeCase{"BrokenUtf8", "\xC3(\xFF", {"Ã(ÿ", true}},
                      DecodeCase{"ControlBytes", "\x01\x7F", {"\x01\x7F", false}}),
    case_name);

struct EncodeCase {
  std::string name;
  VdfText text;
  std::string bytes;
};

class VdfTextEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(VdfTextEncode, WritesTheBytesOfItsForm) {
  std::string written = "before:";
  append_vdf_text(written, GetParam().text);
  EXPECT_EQ(written, "before:" + GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    VdfText, VdfTextEncode,
    ::testing::Values(
        EncodeCase{"Utf8StaysUtf8", {"é", false}, "\xC3\xA9"},
        EncodeCase{"Latin1OneBytePerCharacter", {"éÿ A", true}, "\xE9\xFF A"},
        // A character past U+00FF has no Latin-1 byte; the whole text goes out as UTF-8.
        EncodeCase{"Latin1WithWideCharacterAsUtf8", {"é€", true}, "\xC3\xA9\xE2\x82\xAC"},
        // U+0000 would end the text early in the file and shift every item after it.
        EncodeCase{"NulCharacterWritesNothing", {std::string("a\0b", 3), false}, ""},
        EncodeCase{"NulCharacterInLatin1WritesNothing", {std::string("\0é", 3), true}, ""}),
    case_name);

}  // namespace
}  // namespace tarnwick::steam

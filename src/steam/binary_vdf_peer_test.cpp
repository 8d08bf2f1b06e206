// Cross-checks the codec against a second, independent one: Debian's python3-vdf, run as a child
// process. The two must read the same trees from each other's files and write the same bytes.

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <limits>
#include <random>

#include "core/json_output.h"
#include "core/process.h"
#include "steam/binary_vdf.h"
#include "support/sandbox.h"
#include "support/shortcuts_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::steam {
namespace {

using core::Json;
using testing::vdf_item;
using testing::vdf_string;

// Debian's module is installed for Debian's interpreter, whatever else PATH may offer first.
constexpr const char* kPython = "/usr/bin/python3";

// Keys that stress key encoding: empty, blank, non-Latin, emoji, control characters, quotes and
// backslashes, a case twin of a real field, a trailing space, and a 300-byte key.
const std::vector<std::string> kOddKeys = {"",
                                           " ",
                                           "Key With Spaces",
                                           "ключ",
                                           "鍵",
                                           "🎮",
                                           "tab\there",
                                           "line\nbreak",
                                           "\x01\x1f",
                                           "quote\"mark",
                                           "back\\slash",
                                           "AppName ",
                                           "appname",
                                           std::string(300, 'k')};

// Values that are paths, quoted commands, launch arguments, mixed scripts, control characters and
// a 2000-byte run.
const std::vector<std::string> kOddTexts = {"",
                                            "C:\\Program Files\\Game\\game.exe",
                                            "\"/usr/bin/lutris\"",
                                            "lutris:rungameid/12 --debug",
                                            "Pokémon ☃ 🎮",
                                            "ключ 鍵",
                                            "tab\tnew\nline",
                                            "\x7f\x01",
                                            std::string(2000, 'x')};

// ICU turns the UTF-8 text into UTF-16 code units, and each unit is written low byte first. An
// emoji becomes a surrogate pair, so it takes two units and four bytes.
std::string utf16le_bytes(const std::string& utf8) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  std::string bytes;
  for (int32_t index = 0; index < text.length(); ++index) {
    const char16_t unit = text.charAt(index);
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Reverses utf16le_bytes. A trailing odd byte is dropped, because a unit is only read while both
// of its bytes exist.
std::string utf8_of_utf16le(const std::string& bytes) {
  icu::UnicodeString text;
  for (std::size_t index = 0; index + 1 < bytes.size(); index += 2) {
    text.append(static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                      static_cast<unsigned char>(bytes[index + 1]) << 8));
  }
  std::string utf8;
  return text.toUTF8String(utf8);
}

/// Random shortcut files of odd content, the same for the same seed.
class TreeGenerator {
 public:
  // A fixed seed gives the same tree on every run, so a failure can be reproduced.
  TreeGenerator(unsigned seed, bool wide_strings) : random_(seed), wide_strings_(wide_strings) {}

  /// Real-shaped entries, each with extra odd items and nested maps, and a root-level extra.
  VdfMap shortcuts_file(int entries) {
    VdfMap shortcuts;
    for (int index = 0; index < entries; ++index) {
      VdfMap entry = testing::shortcut_entry(number<std::int32_t>(), pick(kOddTexts),
                                             testing::lutris_launch_options(index));
      // Adds 1 to 8 odd items at depth 1 after the real shortcut fields.
      VdfMap extra = map(1 + random_() % 8, 1);
      entry.insert(entry.end(), extra.begin(), extra.end());
      shortcuts.push_back(vdf_item(std::to_string(index), std::move(entry)));
    }
    // The root holds a "shortcuts" map keyed "0", "1", … and an "extra" map of six items.
    return {vdf_item("shortcuts", std::move(shortcuts)), vdf_item("extra", map(6, 1))};
  }

 private:
  /// Keys that are unique within their map, as the other codec's dictionaries need.
  VdfMap map(std::size_t items, int depth) {
    VdfMap result;
    for (std::size_t index = 0; index < items; ++index) {
      std::string key = kOddKeys[index % kOddKeys.size()];
      // Past the 14 listed keys, an index suffix keeps keys unique: index 15 wraps to " " and
      // becomes " #15".
      if (index >= kOddKeys.size()) key += "#" + std::to_string(index);
      result.push_back(vdf_item(std::move(key), value(depth)));
    }
    return result;
  }

  VdfValue value(int depth) {
    // The wide-string case is the default branch, so it can only be drawn when the modulus is 9.
    switch (random_() % (wide_strings_ ? 9 : 8)) {
      case 0:
        return vdf_string(pick(kOddTexts));
      case 1:
        return number<std::int32_t>();
      case 2:
        return VdfFloat{finite_float_bits()};
      case 3:
        return VdfPointer{number<std::uint32_t>()};
      case 4:
        return VdfColor{number<std::uint32_t>()};
      case 5:
        return number<std::uint64_t>();
      case 6:
        return number<std::int64_t>();
      case 7:
        // Nesting stops at depth 4, where a string leaf is used instead. Nested maps get 0 to 4
        // items, so empty maps also occur.
        return depth < 4 ? VdfValue(map(random_() % 5, depth + 1)) : vdf_string("leaf");
      default:
        return VdfWideString{utf16le_bytes(pick(kOddTexts))};
    }
  }

  /// The type's extremes, zero, minus one, or random bits.
  template <class Number>
  Number number() {
    using limits = std::numeric_limits<Number>;
    switch (random_() % 5) {
      case 0:
        return limits::min();
      case 1:
        return limits::max();
      case 2:
        return Number{0};
      case 3:
        return static_cast<Number>(-1);
      default:
        // Joins two 32-bit draws into 64 bits. The cast keeps only the low bits for narrower
        // types.
        return static_cast<Number>(std::uint64_t{random_()} << 32 | random_());
    }
  }

  /// NaN payloads are left out: the other codec passes floats through a double.
  std::uint32_t finite_float_bits() {
    for (;;) {
      const auto bits = static_cast<std::uint32_t>(random_());
      // An exponent of all ones means infinity or NaN, so both are drawn again.
      if ((bits & 0x7F800000) != 0x7F800000) return bits;
    }
  }

  const std::string& pick(const std::vector<std::string>& texts) {
    return texts[random_() % texts.size()];
  }

  std::mt19937 random_;
  bool wide_strings_;
};

// Declared ahead because maps and values are turned into JSON by mutual recursion.
Json typed(const VdfValue& value);

/// The peer's typed form (see tests/support/vdf_peer.py).
Json typed(const VdfMap& map) {
  Json items = Json::array();
  // Items become an ordered list of [key, value] pairs rather than a JSON object, so item order is
  // compared as well.
  for (const VdfItem& item : map) items.push_back(Json::array({item.key.text, typed(item.value)}));
  return Json::array({"map", std::move(items)});
}

Json typed(const VdfValue& value) {
  struct Typed {
    Json operator()(const VdfMap& map) const { return typed(map); }
    Json operator()(const VdfText& text) const { return {"string", text.text}; }
    Json operator()(const VdfWideString& wide) const {
      // A wide string is compared as its UTF-8 text under the same "string" tag as a narrow one,
      // since the peer's typed form uses that tag for both kinds.
      return {"string", utf8_of_utf16le(wide.bytes)};
    }
    Json operator()(std::int32_t number) const { return {"int32", number}; }
    // Floats are compared by their bit pattern, not by numeric value.
    Json operator()(VdfFloat number) const { return {"float", number.bits}; }
    Json operator()(VdfPointer number) const { return {"pointer", number.value}; }
    Json operator()(VdfColor number) const { return {"color", number.value}; }
    Json operator()(std::uint64_t number) const { return {"uint64", number}; }
    Json operator()(std::int64_t number) const { return {"int64", number}; }
  };
  return std::visit(Typed{}, value);
}

class BinaryVdfPeer : public ::testing::Test {
 protected:
  /// Runs the peer and returns its standard output; a peer that fails, python3-vdf missing
  /// included, fails the test.
  std::string run_peer(const std::vector<std::string>& arguments) {
    // Runs the peer script named by TARNWICK_VDF_PEER under the fixed interpreter, followed by the
    // subcommand and its files.
    std::vector<std::string> argv = {kPython, TARNWICK_VDF_PEER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = core::run_captured(argv);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
    // An empty output after a failed run makes the caller's non-throwing Json::parse yield a
    // discarded value. The comparison then fails instead of the test throwing.
    if (!result) return {};
    EXPECT_TRUE(result->succeeded()) << "python3-vdf peer failed (scripts/install-deps installs "
                                        "python3-vdf):\n"
                                     << result->err;
    return result->out;
  }

  std::string path(const std::string& name) const { return (sandbox_.root() / name).string(); }

  testing::Sandbox sandbox_;
};

struct UserFile {
  unsigned seed;
  int entries;
};

// Three users' files of different sizes, as one Steam installation has them.
const std::vector<UserFile> kUsers = {{1, 3}, {2, 25}, {3, 120}};

// Direction one: we encode a tree that includes wide strings, the peer reads the file, and its
// typed JSON must equal ours.
TEST_F(BinaryVdfPeer, PeerReadsOurFilesAsWeWroteThem) {
  for (const UserFile& user : kUsers) {
    const VdfMap tree =
        TreeGenerator(user.seed, /*wide_strings=*/true).shortcuts_file(user.entries);
    const std::string file = path("ours-" + std::to_string(user.seed) + ".vdf");
    sandbox_.write_file(file, encode_binary_vdf(tree));

    // Parsed without exceptions, so output that is not JSON fails the comparison instead of
    // aborting the test.
    const Json peer_read = Json::parse(run_peer({"read", file}), nullptr, false);
    EXPECT_EQ(peer_read, typed(tree)) << "user " << user.seed;
  }
}

// Direction two: the peer writes a file from our JSON description of a tree, and we read it back.
TEST_F(BinaryVdfPeer, WeReadThePeersFilesAndWriteTheSameBytes) {
  for (const UserFile& user : kUsers) {
    // The peer writes every string as a narrow one, so its trees hold none of the wide kind.
    const VdfMap tree =
        TreeGenerator(user.seed, /*wide_strings=*/false).shortcuts_file(user.entries);
    const std::string description = path("tree-" + std::to_string(user.seed) + ".json");
    const std::string file = path("peer-" + std::to_string(user.seed) + ".vdf");
    sandbox_.write_file(description, typed(tree).dump());
    // The peer turns the description into a binary VDF file at the given path.
    run_peer({"write", description, file});

    const std::string peer_bytes = testing::read_file(file);
    const auto read = parse_binary_vdf(peer_bytes);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    // Reading the peer's bytes must give the generated tree back.
    EXPECT_EQ(*read, tree) << "user " << user.seed;
    // Re-encoding what we read must reproduce the peer's bytes exactly.
    EXPECT_EQ(encode_binary_vdf(*read), peer_bytes) << "user " << user.seed;
  }
}

}  // namespace
}  // namespace tarnwick::steam

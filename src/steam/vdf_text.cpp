#include "steam/vdf_text.h"

#include <optional>

#include "core/text.h"

namespace tarnwick::steam {
namespace {

bool is_ascii(std::string_view bytes) {
  unsigned char high_bits = 0;
  for (char byte : bytes) high_bits |= static_cast<unsigned char>(byte);
  return high_bits < 0x80;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      text.push_back(byte);
    } else {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

/// The one-byte form of UTF-8 text whose characters are all below U+0100; nothing when one
/// is not. Only the lead bytes 0xC2 and 0xC3 start such characters beyond ASCII.
std::optional<std::string> utf8_to_latin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto code = static_cast<unsigned char>(text[index]);
    if (code < 0x80) {
      bytes.push_back(text[index]);
      continue;
    }
    if ((code != 0xC2 && code != 0xC3) || index + 1 >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[++index]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    bytes.push_back(static_cast<char>(((code & 0x03) << 6) | (next & 0x3F)));
  }
  return bytes;
}

}  // namespace

VdfText decode_vdf_text(std::string_view bytes) {
  // Nearly every key and value is ASCII; skip the full UTF-8 check for those.
  if (is_ascii(bytes) || core::is_valid_utf8(bytes)) return {std::string(bytes), false};
  return {latin1_to_utf8(bytes), true};
}

void append_vdf_text(std::string& out, const VdfText& value) {
  if (value.text.find('\0') != std::string::npos) return;
  if (value.latin1) {
    if (auto bytes = utf8_to_latin1(value.text)) {
      out += *bytes;
      return;
    }
  }
  out += value.text;
}

}  // namespace tarnwick::steam

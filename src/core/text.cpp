/*
 * Decodes UTF-8 strictly, one character at a time, and builds on that decoder the checks, repairs
 * and White_Space scans the header lists; case-folding goes to ICU. decode_at is the single source
 * of truth: validation, replacement, trimming, splitting and control-character checks all walk the
 * text by its `length`, so each invalid sequence advances them the same way. Functions that only
 * look at bytes (is_ascii, is_printable_ascii, take_line, leading_characters) skip the decoder.
 */
#include "core/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

namespace tarnwick::core {
namespace {

/// The allowed range of the byte after `lead`, which rules out overlong forms, surrogates and
/// code points above U+10FFFF; the bytes after it range over 0x80..0xBF.
std::pair<unsigned char, unsigned char> second_byte_range(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {0x80, 0xBF};
  }
}

/// Decodes one UTF-8 sequence at `offset` strictly. An invalid sequence is consumed as its
/// maximal valid prefix (at least one byte), so each one becomes a single U+FFFD.

bool is_white_space(const DecodedCharacter& decoded) {
  // White_Space holds these six ASCII characters and no other; only the rest needs ICU.
  if (decoded.valid && decoded.code_point < 0x80) {
    // The six are the space and the run U+0009 to U+000D: tab, line feed, vertical tab, form feed,
    // carriage return.
    return decoded.code_point == U' ' ||
           (decoded.code_point >= U'\t' && decoded.code_point <= U'\r');
  }
  return decoded.valid && u_isUWhiteSpace(static_cast<UChar32>(decoded.code_point));
}

/// Byte offset of the first White_Space character at or after `offset`, or the text's end.
std::size_t find_white_space(std::string_view text, std::size_t offset) {
  while (offset < text.size()) {
    DecodedCharacter decoded = decode_at(text, offset);
    if (is_white_space(decoded)) break;
    offset += decoded.length;
  }
  return offset;
}

}  // namespace

DecodedCharacter decode_at(std::string_view text, std::size_t offset) {
  auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  unsigned char lead = byte(offset);
  if (lead < 0x80) return {lead, 1, true};

  // Leads 0x80 to 0xC1 get length 0: stray continuation bytes, or 0xC0 and 0xC1, which can only
  // start overlong two-byte forms.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return {0, 1, false};
  // Keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For "é" (C3
  // A9), 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
  char32_t code_point = lead & (0x7F >> length);
  auto [low, high] = second_byte_range(lead);
  for (std::size_t index = 1; index < length; ++index) {
    // A sequence cut off by the end consumes the bytes it has, so "\xF0\x9F\x98" at the end is one
    // invalid unit of length 3.
    if (offset + index >= text.size()) return {0, index, false};
    unsigned char continuation = byte(offset + index);
    if (continuation < low || continuation > high) return {0, index, false};
    code_point = (code_point << 6) | (continuation & 0x3F);
    // Only the second byte has the narrowed range; every later byte may be any continuation byte.
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, length, true};
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_printable_ascii(std::string_view text) {
  // Bytes from 0x80 fail on either signedness of char: negative values are below 0x20, and
  // unsigned ones lie above 0x7E.
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string_view take_line(std::string_view& rest) {
  const std::size_t newline = rest.find('\n');
  const std::string_view line = rest.substr(0, newline);
  // With no newline left, the whole rest is the line and rest becomes empty; an empty rest also
  // yields an empty line, so callers tell the end by rest itself.
  rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  return line;
}

std::string_view leading_characters(std::string_view text, std::size_t max_characters) {
  std::size_t characters = 0;
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    const bool starts_character = (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
    // Counts the bytes that start a character; reaching start number max_characters + 1 cuts
    // before it. For "é€😀x" with 3, starts fall at 0, 2, 5 and 9, so the first 9 bytes are kept.
    if (starts_character && characters++ == max_characters) return text.substr(0, offset);
  }
  return text;
}

std::size_t skip_white_space(std::string_view text, std::size_t offset) {
  while (offset < text.size()) {
    DecodedCharacter decoded = decode_at(text, offset);
    if (!is_white_space(decoded)) break;
    offset += decoded.length;
  }
  return offset;
}

bool is_white_space_before(std::string_view text, std::size_t offset) {
  constexpr std::size_t kLongestSequence = 4;
  // Tries each length back from `offset` and takes the first that decodes as exactly one valid
  // character ending there. For "a" then U+3000 (E3 80 80) at offset 4, lengths 1 and 2 start on
  // continuation bytes and fail, and length 3 decodes the space.
  for (std::size_t length = 1; length <= kLongestSequence && length <= offset; ++length) {
    DecodedCharacter decoded = decode_at(text, offset - length);
    if (decoded.valid && decoded.length == length) return is_white_space(decoded);
  }
  return false;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    DecodedCharacter decoded = decode_at(text, offset);
    if (!decoded.valid) return false;
    offset += decoded.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);  // the usual case, copied whole
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    DecodedCharacter decoded = decode_at(text, offset);
    if (decoded.valid) {
      valid.append(text.substr(offset, decoded.length));
    } else {
      valid.append("\uFFFD");
    }
    offset += decoded.length;
  }
  return valid;
}

bool has_control_character(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    DecodedCharacter decoded = decode_at(text, offset);
    // Invalid sequences are stepped over without counting; C1 controls arrive as two-byte
    // sequences C2 80 to C2 9F.
    if (decoded.valid &&
        (decoded.code_point < 0x20 || (decoded.code_point >= 0x7F && decoded.code_point <= 0x9F))) {
      return true;
    }
    offset += decoded.length;
  }
  return false;
}

std::string trim(std::string_view text) {
  if (!is_valid_utf8(text)) return std::string(text);
  std::size_t begin = skip_white_space(text, 0);
  // When the text is all White_Space, begin equals the size, the loop never runs and the result is
  // empty.
  std::size_t end = begin;  // just past the last character that is not White_Space
  for (std::size_t offset = begin; offset < text.size();) {
    DecodedCharacter decoded = decode_at(text, offset);
    offset += decoded.length;
    if (!is_white_space(decoded)) end = offset;
  }
  return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) { return skip_white_space(text, 0) == text.size(); }

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  // Each pass starts on a character that is not White_Space, so no piece is empty.
  for (std::size_t offset = skip_white_space(text, 0); offset < text.size();) {
    std::size_t end = find_white_space(text, offset);
    pieces.push_back(text.substr(offset, end - offset));
    offset = skip_white_space(text, end);
  }
  return pieces;
}

std::string to_lower(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string lowered;
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

}  // namespace tarnwick::core

#pragma once
// Unicode-aware text helpers (ICU): validation, trimming and lower-casing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core {

bool is_valid_utf8(std::string_view text);

/// One character of UTF-8 text.
struct DecodedCharacter {
  char32_t code_point;  ///< meaningful when valid
  std::size_t length;   ///< bytes consumed; 1 for an invalid byte
  bool valid;
};

/// The character that starts at `offset`, which lies inside `text`.
DecodedCharacter decode_at(std::string_view text, std::size_t offset);

/// Whether every byte is ASCII (below 0x80).
bool is_ascii(std::string_view text);

/// Whether every byte is printable ASCII (0x20 to 0x7E).
bool is_printable_ascii(std::string_view text);

/// The next line of `rest`, without its "\n"; `rest` moves past it.
std::string_view take_line(std::string_view& rest);

/// The first `max_characters` characters of UTF-8 `text` (all of it when shorter), never
/// cutting a character in two.
std::string_view leading_characters(std::string_view text, std::size_t max_characters);

/// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

/// Whether the text holds a control character: U+0000 to U+001F or U+007F to U+009F.
bool has_control_character(std::string_view text);

/// Removes leading and trailing characters with the Unicode White_Space property.
/// Invalid UTF-8 is returned unchanged.
std::string trim(std::string_view text);

/// True when nothing but White_Space characters remain (also for the empty text).
bool is_blank(std::string_view text);

/// The offset just past the run of White_Space characters that starts at `offset`.
std::size_t skip_white_space(std::string_view text, std::size_t offset);

/// Whether the character that ends right before `offset` is White_Space.
bool is_white_space_before(std::string_view text, std::size_t offset);

/// The pieces between runs of White_Space characters, none of them empty.
std::vector<std::string_view> split_whitespace(std::string_view text);

/// Full Unicode lower-casing (root locale), as used to compare kinds and sort titles.
std::string to_lower(std::string_view text);

}  // namespace tarnwick::core

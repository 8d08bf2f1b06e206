#pragma once
// Unicode-aware text helpers (ICU): validation, trimming and lower-casing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core {

bool is_valid_utf8(std::string_view text);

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

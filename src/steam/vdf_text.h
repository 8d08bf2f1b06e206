#pragma once
// Keys and strings of Steam's binary key-value files: UTF-8 where the bytes are UTF-8, Latin-1
// otherwise, remembered so that writing them back restores the very same bytes.

#include <string>
#include <string_view>

namespace tarnwick::steam {

/// A key or String value. `text` is always UTF-8; `latin1` says the file held it as Latin-1
/// (one byte per character), which is how it is written back when every character fits.
struct VdfText {
  std::string text;
  bool latin1 = false;

  bool operator==(const VdfText&) const = default;
};

/// Valid UTF-8 is taken as it is; anything else as Latin-1, each byte one character.
VdfText decode_vdf_text(std::string_view bytes);

/// Appends the bytes that stand for `value` in a file: nothing for a text holding U+0000 (the
/// byte that would end it early), one byte per character for Latin-1 text that fits in it,
/// the UTF-8 bytes otherwise.
void append_vdf_text(std::string& out, const VdfText& value);

}  // namespace tarnwick::steam

/*
 * Converts between the text of a quoted VDF string and its backslash-escaped form. Unescaping
 * scans left to right, and each backslash uses up the one character after it. Escaping writes a
 * two-character escape for each of the four characters that have one.
 */
#include "steam/vdf_string_escape.h"

namespace tarnwick::steam {

std::string unescape_vdf_string(std::string_view escaped) {
  std::string text;
  text.reserve(escaped.size());
  for (std::size_t index = 0; index < escaped.size(); ++index) {
    const char c = escaped[index];
    // A backslash that is the last character has nothing to pair with, so it is copied alone.
    if (c != '\\' || index + 1 == escaped.size()) {
      text.push_back(c);
      continue;
    }
    // The character after the backslash is used up here, so in "\\\"" the pairs "\\" and "\"" each
    // decode once.
    const char next = escaped[++index];
    switch (next) {
      case '"':
        text.push_back('"');
        break;
      case '\\':
        text.push_back('\\');
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 't':
        text.push_back('\t');
        break;
      // Unknown escapes such as \x keep both characters, so the text is left as it stood.
      default:
        text.push_back('\\');
        text.push_back(next);
    }
  }
  return text;
}

std::string escape_vdf_string(std::string_view text) {
  std::string escaped;
  // Room for about one escape in eight characters; longer output grows the string as needed.
  escaped.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace tarnwick::steam

#include "lutris/yaml_scalar_writer.h"

#include <cstdio>

#include "core/text.h"

namespace tarnwick::lutris {
namespace {

bool is_printable_ascii(char c) { return c >= 0x20 && c <= 0x7E; }

bool is_printable_ascii(std::string_view value) {
  for (char c : value) {
    if (!is_printable_ascii(c)) return false;
  }
  return true;
}

/// Whether a reader takes `value` written bare as that same text. The '/' every path holds
/// keeps it from reading as a number, a truth value, a date or null.
bool can_be_plain(std::string_view value, bool in_flow) {
  static constexpr std::string_view kIndicators = ",[]{}#&*!|>'\"%@`";
  if (value.empty() || value.find('/') == std::string_view::npos || !is_printable_ascii(value)) return false;
  if (kIndicators.find(value.front()) != std::string_view::npos) return false;
  // "-x" is a word, "- x" an item; "?" and ":" start a key or a value in a flow
  if (value.front() == '-' || value.front() == '?' || value.front() == ':') {
    if (value.size() < 2 || value[1] == ' ' || (value.front() != '-' && in_flow)) return false;
  }
  if (value.front() == ' ' || value.back() == ' ' || value.back() == ':') return false;
  if (value.find(": ") != std::string_view::npos || value.find(" #") != std::string_view::npos) return false;
  return !in_flow || value.find_first_of(",[]{}?") == std::string_view::npos;
}

std::string single_quoted(std::string_view value) {
  std::string quoted = "'";
  for (char c : value) quoted.append(c == '\'' ? "''" : std::string(1, c));
  return quoted + "'";
}

/// The escape the Python writer uses for a character that is not printable ASCII (or is one
/// of the two that end or escape a double-quoted scalar).
std::string escape(char32_t character) {
  switch (character) {
    case 0x00: return "\\0";
    case 0x07: return "\\a";
    case 0x08: return "\\b";
    case 0x09: return "\\t";
    case 0x0A: return "\\n";
    case 0x0B: return "\\v";
    case 0x0C: return "\\f";
    case 0x0D: return "\\r";
    case 0x1B: return "\\e";
    case 0x22: return "\\\"";
    case 0x5C: return "\\\\";
    case 0x85: return "\\N";
    case 0xA0: return "\\_";
    case 0x2028: return "\\L";
    case 0x2029: return "\\P";
    default: break;
  }
  char escaped[16];
  const char* format = character <= 0xFF ? "\\x%02X" : character <= 0xFFFF ? "\\u%04X" : "\\U%08X";
  std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned>(character));
  return escaped;
}

/// The character at `offset` of valid UTF-8 text; `offset` moves past it.
char32_t next_character(std::string_view text, std::size_t& offset) {
  const auto lead = static_cast<unsigned char>(text[offset++]);
  if (lead < 0x80) return lead;
  const int continuations = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t character = lead & (0x3F >> continuations);
  for (int index = 0; index < continuations && offset < text.size(); ++index) {
    character = (character << 6) | (static_cast<unsigned char>(text[offset++]) & 0x3F);
  }
  return character;
}

std::string double_quoted(std::string_view value) {
  std::string quoted = "\"";
  for (std::size_t offset = 0; offset < value.size();) {
    const char32_t character = next_character(value, offset);
    const bool plain = character >= 0x20 && character <= 0x7E && character != '"' && character != '\\';
    quoted += plain ? std::string(1, static_cast<char>(character)) : escape(character);
  }
  return quoted + "\"";
}

/// The line breaks (and blanks) a block scalar's text ends with, which belong to the lines
/// after it. YAML 1.1 also breaks lines at NEL, LS and PS.
std::string_view closing_breaks(std::string_view spelled) {
  static constexpr std::string_view kBreaks[] = {" ", "\t", "\r", "\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::size_t end = spelled.size();
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view mark : kBreaks) {
      if (spelled.substr(0, end).ends_with(mark)) {
        end -= mark.size();
        stripped = true;
      }
    }
  }
  return spelled.substr(end);
}

/// The spaces that move a one-line scalar, standing where a block scalar's header stood, to
/// where its parent allows a value: a header alone on its line may stand left of that.
std::string block_padding(const YamlScalar& original, std::string_view text) {
  // The column counts characters; when they are all spaces, they are as many bytes.
  if (original.column > original.begin) return {};
  const std::string_view before = text.substr(original.begin - original.column, original.column);
  if (before.find_first_not_of(' ') != std::string_view::npos) return {};
  return std::string(original.least_column > original.column ? original.least_column - original.column : 0, ' ');
}

}  // namespace

std::optional<std::string> scalar_text(std::string_view value, const YamlScalar& original,
                                       std::string_view text) {
  if (!core::is_valid_utf8(value)) return std::nullopt;
  const std::string_view spelled = text.substr(original.begin, original.end - original.begin);
  const bool one_line = spelled.find_first_of("\r\n") == std::string_view::npos;
  if (one_line && original.style == ScalarStyle::plain && can_be_plain(value, original.in_flow)) {
    return std::string(value);
  }
  if (one_line && original.style == ScalarStyle::single_quoted && is_printable_ascii(value)) {
    return single_quoted(value);
  }
  const bool block = original.style == ScalarStyle::literal || original.style == ScalarStyle::folded;
  if (!block) return double_quoted(value);
  return block_padding(original, text) + double_quoted(value) + std::string(closing_breaks(spelled));
}

}  // namespace tarnwick::lutris

#include "lutris/yaml_scalar_writer.h"

#include <cstdio>

#include "core/text.h"

namespace tarnwick::lutris {
namespace {

/// Whether a reader takes `value` written bare as that same text. The '/' every path holds
/// keeps it from reading as a number, a truth value, a date or null.
bool can_be_plain(std::string_view value, bool in_flow) {
  static constexpr std::string_view kIndicators = ",[]{}#&*!|>'\"%@`";
  if (value.empty() || value.find('/') == std::string_view::npos ||
      !core::is_printable_ascii(value))
    return false;
  if (kIndicators.find(value.front()) != std::string_view::npos) return false;
  // "-x" is a word, "- x" an item; "?" and ":" start a key or a value in a flow
  if (value.front() == '-' || value.front() == '?' || value.front() == ':') {
    if (value.size() < 2 || value[1] == ' ' || (value.front() != '-' && in_flow)) return false;
  }
  if (value.front() == ' ' || value.back() == ' ' || value.back() == ':') return false;
  if (value.find(": ") != std::string_view::npos || value.find(" #") != std::string_view::npos)
    return false;
  return !in_flow || value.find_first_of(",[]{}?") == std::string_view::npos;
}

std::string single_quoted(std::string_view value) {
  std::string quoted = "'";
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += c;  // a quote is written twice
  }
  return quoted + "'";
}

/// The escape the Python writer uses for a character that is not printable ASCII (or is one
/// of the two that end or escape a double-quoted scalar).
std::string escape(char32_t character) {
  switch (character) {
    case 0x00:
      return "\\0";
    case 0x07:
      return "\\a";
    case 0x08:
      return "\\b";
    case 0x09:
      return "\\t";
    case 0x0A:
      return "\\n";
    case 0x0B:
      return "\\v";
    case 0x0C:
      return "\\f";
    case 0x0D:
      return "\\r";
    case 0x1B:
      return "\\e";
    case 0x22:
      return "\\\"";
    case 0x5C:
      return "\\\\";
    case 0x85:
      return "\\N";
    case 0xA0:
      return "\\_";
    case 0x2028:
      return "\\L";
    case 0x2029:
      return "\\P";
    default:
      break;
  }
  char escaped[16];
  const char* format = character <= 0xFF ? "\\x%02X" : character <= 0xFFFF ? "\\u%04X" : "\\U%08X";
  std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned>(character));
  return escaped;
}

std::string double_quoted(std::string_view value) {
  std::string quoted = "\"";
  for (std::size_t offset = 0; offset < value.size();) {
    const core::DecodedCharacter decoded = core::decode_at(value, offset);
    const char32_t character = decoded.code_point;
    const bool plain =
        character >= 0x20 && character <= 0x7E && character != '"' && character != '\\';
    if (plain) {
      quoted += static_cast<char>(character);
    } else {
      quoted += escape(character);
    }
    offset += decoded.length;
  }
  return quoted + "\"";
}

/// The line breaks (and blanks) a block scalar's text ends with, which belong to the lines
/// after it. YAML 1.1 also breaks lines at NEL, LS and PS.
std::string_view closing_breaks(std::string_view spelled) {
  static constexpr std::string_view kBreaks[] = {" ",        "\t",           "\r",          "\n",
                                                 "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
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
  return std::string(
      original.least_column > original.column ? original.least_column - original.column : 0, ' ');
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
  if (one_line && original.style == ScalarStyle::single_quoted && core::is_printable_ascii(value)) {
    return single_quoted(value);
  }
  const bool block =
      original.style == ScalarStyle::literal || original.style == ScalarStyle::folded;
  if (!block) return double_quoted(value);
  return block_padding(original, text) + double_quoted(value) +
         std::string(closing_breaks(spelled));
}

}  // namespace tarnwick::lutris

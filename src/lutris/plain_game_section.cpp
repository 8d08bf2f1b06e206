#include "lutris/plain_game_section.h"

#include <algorithm>

#include "core/text.h"

namespace tarnwick::lutris {
namespace {

constexpr std::string_view kSectionStart = "game:\n";

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_key(std::string_view key) {
  return !key.empty() && (is_ascii_alnum(key.front()) || key.front() == '_') &&
         std::ranges::all_of(key, [](char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });
}

/// Plain text on one line that YAML reads as itself and the line reading takes whole: a path
/// in printable ASCII, without a comment, a ": " or a quote or blank at its end.
bool is_plain_path(std::string_view value) {
  if (!value.starts_with('/')) return false;
  if (!core::is_printable_ascii(value)) return false;
  if (value.find(" #") != std::string_view::npos || value.find(": ") != std::string_view::npos)
    return false;
  const char last = value.back();
  return last != ':' && last != ' ' && last != '\'' && last != '"';
}

/// A single-quoted scalar that closes where its line ends.
bool is_closed_single_quoted(std::string_view value) {
  if (value.size() < 2 || !value.starts_with('\'') || !value.ends_with('\'')) return false;
  const std::string_view inner = value.substr(1, value.size() - 2);
  for (std::size_t index = 0; index < inner.size(); ++index) {
    if (inner[index] != '\'') continue;
    if (index + 1 == inner.size() || inner[index + 1] != '\'') return false;
    ++index;
  }
  return true;
}

/// A double-quoted scalar that closes where its line ends.
bool is_closed_double_quoted(std::string_view value) {
  if (value.size() < 2 || !value.starts_with('"')) return false;
  for (std::size_t index = 1; index < value.size(); ++index) {
    if (value[index] == '\\') {
      ++index;
    } else if (value[index] == '"') {
      return index + 1 == value.size();
    }
  }
  return false;
}

/// Whether another key's value ends on its own line, so that no line after it is read as part
/// of it: nothing (a nested block follows, indented), an empty flow, a closed quoted scalar or
/// plain text (which goes on only onto lines indented deeper than the section's keys).
bool ends_on_its_line(std::string_view value) {
  if (value.empty() || value == "{}" || value == "[]") return true;
  if (value.front() == '\'') return is_closed_single_quoted(value);
  if (value.front() == '"') return is_closed_double_quoted(value);
  static constexpr std::string_view kStarts = "{[|>&*!%@`#,?:]}";
  if (kStarts.find(value.front()) != std::string_view::npos) return false;
  return !(value.front() == '-' && (value.size() == 1 || value[1] == ' '));
}

/// A line the line reading takes for `key`: blanks, then "<key>:".
bool is_line_of(std::string_view line, std::string_view key) {
  const std::size_t start = line.find_first_not_of(' ');
  return start != 0 && start != std::string_view::npos && line.substr(start).starts_with(key) &&
         line.substr(start + key.size()).starts_with(':');
}

/// Reads the section's lines off `rest` into `exe` and `prefix`; false when a line is not of the
/// plain shape. The section ends before the first line that starts at the first column, which
/// must not be empty: YAML reads on past an empty line.
bool read_section(std::string_view& rest, std::optional<std::string_view>& exe,
                  std::optional<std::string_view>& prefix) {
  bool continues_path = false;  // a deeper line right after exe or prefix would go on its value
  while (rest.starts_with(' ')) {
    std::string_view remaining = rest;
    const std::string_view line = core::take_line(remaining);
    if (line.size() <= 2 || !line.starts_with("  ") ||
        line.find_first_of("\r\t") != std::string_view::npos) {
      return false;
    }
    if (!core::is_ascii(line)) return false;
    if (line[2] ==
        ' ') {  // nested deeper: it must not go on a path, nor be what the line reading takes first
      if (continues_path) return false;
      if ((!exe && is_line_of(line, "exe")) || (!prefix && is_line_of(line, "prefix")))
        return false;
    } else {
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || !is_key(line.substr(2, colon - 2))) return false;
      const std::string_view key = line.substr(2, colon - 2);
      std::string_view value = line.substr(colon + 1);
      if (!value.empty() && !value.starts_with(' ')) return false;
      if (!value.empty()) value.remove_prefix(1);
      std::optional<std::string_view>* slot = key == "exe"      ? &exe
                                              : key == "prefix" ? &prefix
                                                                : nullptr;
      if (slot) {
        if (*slot || !is_plain_path(value)) return false;
        *slot = value;
      } else if (!ends_on_its_line(value)) {
        return false;
      }
      continues_path = slot != nullptr;
    }
    rest = remaining;
  }
  return !rest.starts_with('\n');
}

/// Whether the lines after the section leave it the only `game` section: each starts with a key
/// other than `game`, a comment, blanks (content of another section) or nothing.
bool only_section(std::string_view rest) {
  while (!rest.empty()) {
    const std::string_view line = core::take_line(rest);
    if (line.empty() || line.front() == ' ' || line.front() == '#') continue;
    if (!is_ascii_alnum(line.front()) && line.front() != '_') return false;
    const std::string_view key = line.substr(0, line.find(':'));
    if (key.substr(0, key.find_last_not_of(' ') + 1) == "game") return false;
  }
  return true;
}

}  // namespace

std::optional<PlainGameSection> read_plain_game_section(std::string_view text) {
  if (!text.starts_with(kSectionStart)) return std::nullopt;
  std::string_view rest = text.substr(kSectionStart.size());
  std::optional<std::string_view> exe;
  std::optional<std::string_view> prefix;
  if (!read_section(rest, exe, prefix) || !exe || !prefix || !only_section(rest))
    return std::nullopt;
  return PlainGameSection{.exe = std::string(*exe), .prefix = std::string(*prefix)};
}

}  // namespace tarnwick::lutris

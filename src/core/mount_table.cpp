/*
 * Reads /proc/self/mountinfo into MountEntry records and finds which entry holds a given path.
 * parse_mount_table walks the text line by line, and parse_line keeps the id, device, unescaped
 * mount point and type of each line it can read. mount_holding then matches by path text alone: it
 * takes the longest matching mount point and, among equal ones, the later entry.
 */
#include "core/mount_table.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/text.h"

namespace tarnwick::core {
namespace {

/// mountinfo writes a space, tab, newline and backslash in a path as "\040", "\011", "\012"
/// and "\134".
std::string unescape_octal(std::string_view text) {
  std::string plain;
  for (std::size_t index = 0; index < text.size(); ++index) {
    // Near the end of the text, digits can be shorter than three characters, so a backslash there
    // stays a plain character.
    const std::string_view digits = text.substr(index + 1, 3);
    if (text[index] != '\\' || digits.size() != 3 ||
        digits.find_first_not_of("01234567") != std::string_view::npos) {
      plain.push_back(text[index]);
      continue;
    }
    // Each digit is one base-8 place: "\040" gives 0*64 + 4*8 + 0 = 32.
    plain.push_back(
        static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
    index += 3;
  }
  return plain;
}

bool parse_device(std::string_view field, MountEntry& entry) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  const char* end = field.data() + field.size();
  const auto major = std::from_chars(field.data(), field.data() + colon, entry.major);
  const auto minor = std::from_chars(field.data() + colon + 1, end, entry.minor);
  // Both halves must parse as numbers, and the minor must run to the end of the field, so "8:1x"
  // is refused.
  return major.ec == std::errc() && minor.ec == std::errc() && minor.ptr == end;
}

/// "<id> <parent> <major:minor> <root> <mount point> <options> [optional...] - <type> ..."
std::optional<MountEntry> parse_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_whitespace(line);
  MountEntry entry;
  if (fields.size() < 7 || !parse_device(fields[2], entry)) return std::nullopt;
  const auto id = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), entry.id);
  if (id.ec != std::errc()) return std::nullopt;
  // The optional fields start at index 6 and run until a lone "-". The type is the field after it,
  // so a line with no "-", or with nothing after it, is dropped.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 1 >= fields.size()) return std::nullopt;
  entry.mount_point = unescape_octal(fields[4]);
  entry.type = std::string(fields[separator + 1]);
  return entry;
}

bool holds(std::string_view mount_point, std::string_view path) {
  // The root holds every absolute path. Any other mount point must match whole leading components:
  // "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab".
  if (mount_point == "/") return path.starts_with('/');
  return path.starts_with(mount_point) &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> entries;
  for (std::string_view rest = text; !rest.empty();) {
    // take_line shortens rest on each call, so the loop ends once the text is used up; an
    // unreadable line is skipped and does not stop the parse.
    if (auto entry = parse_line(take_line(rest))) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<MountEntry> read_mount_table() {
  std::ifstream file("/proc/self/mountinfo");
  std::ostringstream text;
  // If the file does not open, nothing is read, the text stays empty, and so does the table.
  text << file.rdbuf();
  return parse_mount_table(text.str());
}

int mount_holding(const std::vector<MountEntry>& table, std::string_view path) {
  int found = -1;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const std::string& point = table[index].mount_point;
    if (holds(point, path) &&
        (found < 0 || point.size() >= table[static_cast<std::size_t>(found)].mount_point.size())) {
      found = static_cast<int>(index);
    }
  }
  return found;
}

}  // namespace tarnwick::core

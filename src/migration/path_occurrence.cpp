#include "migration/path_occurrence.h"

#include "core/text.h"

namespace tarnwick::migration {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

/// Whether a path may begin at `offset`: nothing that could continue a longer path is before.
bool starts_path(std::string_view text, std::size_t offset) {
  if (offset == 0) return true;
  const char before = text[offset - 1];
  return is_quote(before) || before == ':' || before == '=' ||
         core::is_white_space_before(text, offset);
}

/// Whether White_Space from `offset` on reaches the end of the line or of the text.
bool only_white_space_to_line_end(std::string_view text, std::size_t offset) {
  const std::size_t end = core::skip_white_space(text, offset);
  return end == text.size() ||
         text.substr(offset, end - offset).find_first_of("\r\n") != std::string_view::npos;
}

/// Whether a path may end at `offset`: the path goes on below, or nothing else follows it.
bool ends_path(std::string_view text, std::size_t offset) {
  if (offset == text.size()) return true;
  const char after = text[offset];
  return after == '/' || is_quote(after) || only_white_space_to_line_end(text, offset);
}

/// The first occurrence of `path` at or after `from` that stands as a path (see replace_path).
std::size_t find_path(std::string_view text, std::string_view path, std::size_t from) {
  if (path.empty()) return std::string_view::npos;
  for (std::size_t found = text.find(path, from); found != std::string_view::npos;
       found = text.find(path, found + 1)) {
    if (starts_path(text, found) && ends_path(text, found + path.size())) return found;
  }
  return std::string_view::npos;
}

}  // namespace

std::string replace_path(std::string_view text, std::string_view old_path,
                         std::string_view new_path) {
  std::string result;
  std::size_t copied = 0;  // text before this offset is in `result` already
  for (std::size_t found = find_path(text, old_path, 0); found != std::string_view::npos;
       found = find_path(text, old_path, copied)) {
    result.append(text.substr(copied, found - copied)).append(new_path);
    copied = found + old_path.size();
  }
  result.append(text.substr(copied));
  return result;
}

bool holds_path(std::string_view text, std::string_view path) {
  return find_path(text, path, 0) != std::string_view::npos;
}

}  // namespace tarnwick::migration

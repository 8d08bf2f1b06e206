#include "migration/game_file_rewrite.h"

#include <vector>

#include "core/text.h"
#include "lutris/game_files.h"
#include "lutris/yaml_document.h"
#include "lutris/yaml_scalar_writer.h"
#include "migration/path_occurrence.h"
#include "storage/path_spelling.h"

namespace tarnwick::migration {
namespace {

/// Replacement text for the bytes [begin, end) of the original text.
struct Edit {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

std::string apply_edits(std::string_view text, const std::vector<Edit>& edits) {
  std::string result;
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    result.append(text.substr(copied, edit.begin - copied)).append(edit.text);
    copied = edit.end;
  }
  return result.append(text.substr(copied));
}

/// The values a reader of `text` gets: every scalar of a YAML text, or for other text its lines
/// and the exe and prefix they give.
std::vector<std::string> values_of(std::string_view text) {
  std::vector<std::string> values;
  if (auto documents = lutris::parse_yaml(text)) {
    for (const auto& document : *documents) {
      lutris::for_each_scalar(
          document, [&](const lutris::YamlScalar& scalar) { values.push_back(scalar.value); });
    }
    return values;
  }
  for (std::string_view rest = text; !rest.empty();)
    values.push_back(core::trim(core::take_line(rest)));
  const auto game = lutris::game_file_values(text, [](std::string_view) { return true; });
  for (const auto& value : {game.exe, game.prefix}) {
    if (value) values.push_back(*value);
  }
  return values;
}

/// Whether `value` is an absolute path inside `clean_old` (the old folder, cleaned).
bool lies_in(const std::string& value, const std::string& clean_old) {
  return value.starts_with('/') && storage::root_contains(clean_old, storage::clean_path(value));
}

/// The longest piece of the folder's last name without characters a YAML spelling may fold,
/// double or escape.
std::string_view steady_piece(std::string_view old_path) {
  std::string_view name = old_path.substr(old_path.find_last_of('/') + 1);
  std::string_view longest;
  while (!name.empty()) {
    const std::size_t end = name.find_first_of(" \t'\"");
    if (name.substr(0, end).size() > longest.size()) longest = name.substr(0, end);
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
  }
  return longest;
}

/// Whether `path`, put in the place of another path anywhere in a text, is read as those same
/// characters in every style of scalar and every context: no character of it ends a value, starts
/// a comment, closes a quote, escapes or breaks a line, and no blank ends it (a plain value drops
/// blanks at its end).
bool reads_the_same_anywhere(std::string_view path) {
  static constexpr std::string_view kMeaningful = "#:'\"\\,[]{}";
  if (!core::is_valid_utf8(path) || core::has_control_character(path) ||
      path.find_first_of(kMeaningful) != std::string_view::npos || path.ends_with(' ')) {
    return false;
  }
  // YAML 1.1 also breaks lines at LS and PS (NEL is a control character).
  return path.find("\xE2\x80\xA8") == std::string_view::npos &&
         path.find("\xE2\x80\xA9") == std::string_view::npos;
}

/// A text this program cannot read as YAML, rewritten as text: only where that cannot change
/// what the Python reader (which accepts more than libyaml does) gets from it.
core::Result<std::string> rewrite_as_text(std::string_view text, std::string_view old_path,
                                          std::string_view new_path) {
  std::string rewritten = replace_path(text, old_path, new_path);
  if (rewritten != text && !reads_the_same_anywhere(new_path)) {
    return core::fail("it is no YAML this program can read, and the new path " +
                      std::string(new_path) + " could change what Lutris reads");
  }
  return rewritten;
}

}  // namespace

bool may_name_folder(std::string_view text, std::string_view old_path) {
  const std::string_view piece = steady_piece(old_path);
  return piece.empty() || text.find('\\') != std::string_view::npos ||
         text.find(piece) != std::string_view::npos;
}

core::Result<std::string> rewrite_game_text(std::string_view text, std::string_view old_path,
                                            std::string_view new_path) {
  const auto documents = lutris::parse_yaml(text);
  if (!documents) return rewrite_as_text(text, old_path, new_path);
  std::vector<Edit> edits;
  bool writable = true;
  for (const auto& document : *documents) {
    lutris::for_each_scalar(document, [&](const lutris::YamlScalar& scalar) {
      std::string value = replace_path(scalar.value, old_path, new_path);
      if (value == scalar.value) return;
      auto written = lutris::scalar_text(value, scalar, text);
      if (!written) writable = false;
      edits.push_back({scalar.begin, scalar.end, written.value_or("")});
    });
  }
  if (!writable) return core::fail("the new path " + std::string(new_path) + " is not UTF-8 text");
  std::string rewritten = apply_edits(text, edits);
  // A key of over 1024 characters, for one, cannot stay a plain mapping key; Lutris would read
  // such a file as empty.
  if (!edits.empty() && !lutris::parse_yaml(rewritten)) {
    return core::fail("it would be no YAML with the new path");
  }
  return rewritten;
}

std::optional<std::string> value_naming(std::string_view text, std::string_view old_path) {
  const std::string clean_old = storage::clean_path(old_path);
  for (std::string& value : values_of(text)) {
    if (holds_path(value, old_path) || lies_in(value, clean_old)) return std::move(value);
  }
  return std::nullopt;
}

}  // namespace tarnwick::migration

/*
 * Extracts `exe` and `prefix` from a Lutris game file in up to three passes: a reader for the
 * plain shape, then a YAML parse of the `game` section of the first document, then, for text that
 * is not YAML, a scan for the first indented `exe:` and `prefix:` lines. The caller's ValueFilter
 * can refuse a prefix at each pass. read_game_file_at reads the file within a size limit and
 * cleans both paths. install_dir_for_exe and location_of place a cleaned path under the storage
 * roots.
 */
#include "lutris/game_files.h"

#include "core/file_io.h"
#include "core/paths.h"
#include "core/regex.h"
#include "core/text.h"
#include "lutris/plain_game_section.h"
#include "storage/path_spelling.h"

namespace tarnwick::lutris {
namespace {

// Strips every repeat, so `""x""` becomes `x`.
std::string_view strip_all(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

/// The captured value without surrounding blanks, then double quotes, then single quotes.
std::string clean_value(std::string_view captured) {
  std::string trimmed = core::trim(captured);
  // Double quotes are stripped before single ones: `'"a"'` loses only its single quotes and keeps
  // `"a"`.
  return std::string(strip_all(strip_all(trimmed, '"'), '\''));
}

/// An indented "<key>:" line's pattern, with the key text every match holds.
struct KeyLine {
  // Includes the colon and serves as the quick substring test before the pattern runs.
  std::string_view key;
  core::Regex pattern;
};

/// Fills `slot` from the first line that matches and whose value is accepted, leaving later
/// matches alone.
void take_first(std::optional<std::string>& slot, const KeyLine& key_line, std::string_view line,
                const ValueFilter& accept) {
  // Most lines hold neither key; a plain search passes them over far quicker than the pattern.
  if (slot || line.find(key_line.key) == std::string_view::npos) return;
  // Group 0 is the value after the colon, without blanks on either side.
  auto match = key_line.pattern.find(line);
  if (!match) return;
  std::string value = clean_value(*match->groups[0]);
  // A refused value leaves the slot empty so a later matching line can still fill it.
  if (accept(value)) slot = std::move(value);
}

std::optional<std::string> fallback_folder(const std::string& exe, FolderFallback fallback) {
  if (fallback == FolderFallback::none) return std::nullopt;
  // "/games/Foo/foo.exe" gives "/games/Foo".
  return core::parent_path(exe);
}

/// A game section's value of `key`, when it is a scalar that is not null.
std::optional<std::string> scalar_value(const YamlNode* game, std::string_view key) {
  // A missing `game` section gives no value for either key.
  const YamlNode* value = game ? game->find(key) : nullptr;
  if (!value || value->kind != YamlNode::Kind::scalar || value->is_null()) return std::nullopt;
  return value->scalar.value;
}

GameFileValues scan_game_file(std::string_view text, const ValueFilter& accept_prefix) {
  // The patterns need leading whitespace, so a top-level `exe:` line does not match.
  static const KeyLine kExeLine{"exe:", core::Regex("^\\s+exe:\\s*(.+?)\\s*$")};
  static const KeyLine kPrefixLine{"prefix:", core::Regex("^\\s+prefix:\\s*(.+?)\\s*$")};
  GameFileValues values;
  std::string_view rest = text;
  // Stops as soon as both values are found; the rest of the text is not read.
  while (!rest.empty() && !(values.exe && values.prefix)) {
    std::string_view line = core::take_line(rest);
    // Drops the carriage return of a CRLF line ending so it does not end up in the value.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // `exe` accepts any value; only `prefix` goes through the caller's filter.
    take_first(values.exe, kExeLine, line, any_value);
    take_first(values.prefix, kPrefixLine, line, accept_prefix);
  }
  return values;
}

}  // namespace

bool any_value(std::string_view) { return true; }

GameFileValues game_section_values(const std::vector<YamlNode>& documents,
                                   const ValueFilter& accept_prefix) {
  const YamlNode* game = documents.empty() ? nullptr : documents.front().find("game");
  GameFileValues values{.exe = scalar_value(game, "exe"), .prefix = scalar_value(game, "prefix")};
  // A refused prefix becomes absent here; no line scan follows a successful parse.
  if (values.prefix && !accept_prefix(*values.prefix)) values.prefix.reset();
  return values;
}

GameFileValues parsed_game_file_values(std::string_view text, const ValueFilter& accept_prefix) {
  const auto documents = parse_yaml(text);
  // Only text that fails to parse as YAML falls back to the line scan.
  return documents ? game_section_values(*documents, accept_prefix)
                   : scan_game_file(text, accept_prefix);
}

GameFileValues game_file_values(std::string_view text, const ValueFilter& accept_prefix) {
  // The plain reading is used only when its prefix is accepted; otherwise the full parse decides.
  if (auto plain = read_plain_game_section(text); plain && accept_prefix(plain->prefix)) {
    return {.exe = std::move(plain->exe), .prefix = std::move(plain->prefix)};
  }
  return parsed_game_file_values(text, accept_prefix);
}

std::string game_file_path(const std::string& configpath, const std::string& games_dir) {
  std::string file_name = configpath + ".yml";
  // An absolute configpath "/abs/x" gives "/abs/x.yml" and ignores games_dir.
  return file_name.starts_with('/') ? file_name : core::join_path(games_dir, file_name);
}

GameFileValues read_game_file(const std::optional<std::string>& configpath,
                              const std::string& games_dir, const ValueFilter& accept_prefix) {
  if (!configpath || configpath->empty()) return {};
  return read_game_file_at(game_file_path(*configpath, games_dir), accept_prefix);
}

GameFileValues read_game_file_at(const std::string& file, const ValueFilter& accept_prefix) {
  // A missing, unreadable or oversized file gives no text, and so neither value.
  auto text = core::read_text_limited(file, core::kFileReadLimit);
  if (!text) return {};
  GameFileValues values = game_file_values(*text, accept_prefix);
  // Cleaned only after extraction, so quotes and blanks are gone before the path is cleaned.
  if (values.exe) values.exe = storage::clean_path(*values.exe);
  if (values.prefix) values.prefix = storage::clean_path(*values.prefix);
  return values;
}

std::optional<std::string> install_dir_for_exe(std::string_view exe,
                                               const storage::CleanRoots& roots,
                                               FolderFallback fallback) {
  // Example: "/p/drive_c/Program Files/Foo/bin/foo.exe" matches "/p/drive_c/Program Files/Foo".
  static const core::Regex kDriveCFolder("(.*/drive_c/[^/]+/[^/]+)");
  const std::string clean_exe = storage::clean_path(exe);
  if (clean_exe.empty()) return std::nullopt;
  if (const auto place = roots.place_of(clean_exe)) {
    // The first folder below the root; an exe that is the root itself tells none.
    if (place->below.empty()) return fallback_folder(clean_exe, fallback);
    // The root plus the first component below it: root "/sd/Games" with below "Foo/bin/foo.exe"
    // gives "/sd/Games/Foo".
    return place->root + "/" + place->below.substr(0, place->below.find('/'));
  }
  if (auto match = kDriveCFolder.find(clean_exe)) return std::string(*match->groups[0]);
  return fallback_folder(clean_exe, fallback);
}

std::string location_of(std::string_view folder, const storage::CleanRoots& roots) {
  const auto* root = roots.root_of(storage::clean_path(folder));
  // The root's key, or "missing" for a folder under no root.
  return root ? root->first : std::string(kMissingLocation);
}

}  // namespace tarnwick::lutris

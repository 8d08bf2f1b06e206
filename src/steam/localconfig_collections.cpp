#include "steam/localconfig_collections.h"

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/paths.h"
#include "core/regex.h"
#include "steam/collection_app_ids.h"
#include "steam/vdf_string_escape.h"

namespace tarnwick::steam {
namespace {

/// The key, the white space after it (group 1) and its quoted value (group 2), in which a
/// backslash escapes the next character. The possessive quantifiers match exactly what the
/// plain ones would (a quote can only end the value where no backslash escapes it) without
/// keeping a backtracking point for every character of a long value.
const core::Regex& user_collections_pattern() {
  static const core::Regex pattern(R"re("user-collections"(\s*+)"((?:[^"\\]++|\\.)*+)")re");
  return pattern;
}

/// Edits the "added" list of every collection, in ascending order of the ids; returns the
/// ids of those that changed.
std::vector<std::string> remove_from_collections(core::Json& collections, std::uint32_t app_id) {
  std::vector<std::string> changed;
  for (auto& [id, collection] : collections.items()) {
    if (!collection.is_object()) continue;
    const auto added = collection.find("added");
    if (added == collection.end() || !added->is_array()) continue;
    if (remove_app_id_entries(*added, app_id)) changed.push_back(id);
  }
  return changed;
}

}  // namespace

core::Result<std::vector<std::string>> remove_from_user_collections(std::string& text,
                                                                    std::uint32_t app_id) {
  const auto match = user_collections_pattern().find(text);
  if (!match) return {};

  const std::string_view value = *match->groups[1];
  auto collections = core::parse_json(unescape_vdf_string(value));
  if (!collections) {
    return std::unexpected(collections.error().prefixed("user-collections JSON parse: "));
  }
  if (!collections->is_object()) return {};

  std::vector<std::string> changed = remove_from_collections(*collections, app_id);
  if (changed.empty()) return changed;

  // Only the value's bytes change; the key, the white space and the quotes stay as they were.
  const std::size_t value_start = static_cast<std::size_t>(value.data() - text.data());
  text.replace(value_start, value.size(), escape_vdf_string(core::to_json_text(*collections)));
  return changed;
}

core::Result<std::vector<std::string>> remove_from_localconfig_collections(const std::string& path,
                                                                           std::uint32_t app_id) {
  if (!core::is_existing_file(path)) return {};
  std::string text = TRY(core::read_text_limited(path, core::kFileReadLimit));
  auto changed = TRY(remove_from_user_collections(text, app_id));
  if (!changed.empty()) TRY(core::replace_file(path, text));
  return changed;
}

}  // namespace tarnwick::steam

/*
 * Removes an app id from the collection records of Steam's cloud storage JSON.
 * remove_from_cloud_collections reads the file, passes its text to remove_from_cloud_records, and
 * writes back only when a record changed. Each array element is first screened by
 * live_collection_key. remove_from_record then parses the record's "value" string as a JSON
 * document of its own, edits its "added" list and restamps the record.
 */
#include "steam/cloud_collections.h"

#include <optional>

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/paths.h"
#include "steam/collection_app_ids.h"

namespace tarnwick::steam {
namespace {

/// The record's key when the element is a collection record not marked deleted.
std::optional<std::string> live_collection_key(const core::Json& element) {
  // Elements shorter than two items, such as ["user-collections.short"], and bare strings are
  // skipped instead of failing the whole file.
  if (!element.is_array() || element.size() < 2) return std::nullopt;
  const core::Json& key = element[0];
  const core::Json& record = element[1];
  if (!key.is_string() || !record.is_object()) return std::nullopt;
  if (!key.get_ref<const std::string&>().starts_with("user-collections.")) return std::nullopt;
  const auto deleted = record.find("is_deleted");
  // Only a literal true marks the record deleted; false or any other value leaves it live.
  if (deleted != record.end() && *deleted == true) return std::nullopt;
  return key.get<std::string>();
}

/// Edits the record's collection; true when the app id was taken out of it.
bool remove_from_record(core::Json& record, std::uint32_t app_id, std::int64_t now) {
  const auto value = record.find("value");
  if (value == record.end() || !value->is_string()) return false;
  // "value" holds JSON as text, so it is parsed on its own; if that parse fails, only this record
  // is skipped and the file is not failed.
  auto collection = core::parse_json(value->get_ref<const std::string&>());
  if (!collection || !collection->is_object()) return false;
  const auto added = collection->find("added");
  if (added == collection->end() || !added->is_array()) return false;
  // When the id is absent nothing is rewritten or restamped, so unmatched records keep their exact
  // text.
  if (!remove_app_id_entries(*added, app_id)) return false;
  *value = core::to_json_text(*collection);
  record["timestamp"] = now;
  // version is the same time as a decimal string: now 1765000000 gives "1765000000".
  record["version"] = std::to_string(now);
  return true;
}

}  // namespace

core::Result<std::vector<std::string>> remove_from_cloud_records(std::string& text,
                                                                 std::uint32_t app_id,
                                                                 std::int64_t now) {
  core::Json records = TRY(core::parse_json(text));
  // A file whose top level is not an array counts as having nothing to change, not as an error.
  if (!records.is_array()) return {};

  std::vector<std::string> changed;
  for (core::Json& element : records) {
    auto key = live_collection_key(element);
    if (key && remove_from_record(element[1], app_id, now)) changed.push_back(std::move(*key));
  }
  // The array is serialized again only when something changed, so an untouched file's text stays
  // as it was read.
  if (!changed.empty()) text = core::to_json_text(records);
  return changed;
}

core::Result<std::vector<std::string>> remove_from_cloud_collections(const std::string& path,
                                                                     std::uint32_t app_id,
                                                                     std::int64_t now) {
  // A missing file yields an empty list of changes, not an error.
  if (!core::is_existing_file(path)) return {};
  std::string text = TRY(core::read_text_limited(path, core::kFileReadLimit));
  auto changed = TRY(remove_from_cloud_records(text, app_id, now));
  if (!changed.empty()) TRY(core::replace_file(path, text));
  return changed;
}

}  // namespace tarnwick::steam

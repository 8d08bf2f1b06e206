#include "removal/started_removal.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/json_members.h"
#include "core/json_parse.h"
#include "core/paths.h"

namespace tarnwick::removal {
namespace {

using core::Json;

constexpr std::size_t kRecordLimit = 4 * 1024 * 1024;

std::string record_path(const std::string& dir, std::int64_t lutris_id) {
  return core::join_path(dir, std::to_string(lutris_id) + ".json");
}

/// What an execution needs of the plan; Steam's part is looked up again when it resumes.
Json record_of(const StartedRemoval& removal) {
  const RemovalReport& plan = removal.plan;
  Json items = Json::array();
  for (const DeleteItem& item : plan.would_delete) {
    if (item.kind != "steam-shortcut") items.push_back(to_json(item));
  }
  return Json{{"slug", plan.slug},       {"name", plan.name},
              {"lutrisId", plan.lutris_id}, {"prefix", core::optional_json(plan.prefix)},
              {"installDirs", plan.install_dirs},
              {"yamlPath", core::optional_json(plan.yaml_path)},
              {"wouldDelete", items},      {"reached", removal.reached}};
}

std::vector<std::string> strings_of(const Json& record, const char* key) {
  std::vector<std::string> texts;
  auto member = record.find(key);
  if (member == record.end() || !member->is_array()) return texts;
  for (const Json& text : *member) {
    if (text.is_string()) texts.push_back(text.get<std::string>());
  }
  return texts;
}

std::vector<DeleteItem> items_of(const Json& record) {
  std::vector<DeleteItem> items;
  auto member = record.find("wouldDelete");
  if (member == record.end() || !member->is_array()) return items;
  for (const Json& item : *member) {
    if (!item.is_object()) continue;
    auto path = core::string_member(item, "path");
    auto kind = core::string_member(item, "kind");
    if (path && kind) items.push_back({.path = *path, .kind = *kind});
  }
  return items;
}

/// The removal as recorded; a record that cannot be read back is no plan to carry out.
std::optional<StartedRemoval> removal_of(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto slug = core::string_member(record, "slug");
  auto id = record.find("lutrisId");
  if (!slug || id == record.end() || !id->is_number_integer()) return std::nullopt;
  RemovalReport plan{.ok = true,
                     .slug = *slug,
                     .name = core::string_member(record, "name").value_or(*slug),
                     .lutris_id = id->get<std::int64_t>(),
                     .prefix = core::string_member(record, "prefix"),
                     .install_dirs = strings_of(record, "installDirs"),
                     .yaml_path = core::string_member(record, "yamlPath"),
                     .would_delete = items_of(record)};
  return StartedRemoval{.plan = std::move(plan), .reached = strings_of(record, "reached")};
}

std::optional<StartedRemoval> read_record(const std::string& path) {
  auto text = core::read_text_limited(path, kRecordLimit);
  if (!text) return std::nullopt;
  auto record = core::parse_json(*text);
  if (!record) return std::nullopt;
  return removal_of(*record);
}

}  // namespace

std::string started_removals_dir(const std::string& config_dir) {
  return core::join_path(config_dir, "removals-started");
}

std::expected<void, std::string> record_started_removal(const std::string& dir,
                                                        const StartedRemoval& removal) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected("cannot make " + dir + ": " + error.message());
  return core::replace_file(record_path(dir, removal.plan.lutris_id),
                            core::to_json_text(record_of(removal)) + "\n");
}

std::optional<StartedRemoval> read_started_removal(const std::string& dir, std::int64_t lutris_id) {
  return read_record(record_path(dir, lutris_id));
}

std::optional<StartedRemoval> find_started_removal(const std::string& dir, const std::string& slug) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    auto removal = read_record(entry->path().string());
    if (removal && removal->plan.slug == slug) return removal;
  }
  return std::nullopt;
}

void forget_started_removal(const std::string& dir, std::int64_t lutris_id) {
  core::remove_file_and_leftovers(record_path(dir, lutris_id));
}

}  // namespace tarnwick::removal

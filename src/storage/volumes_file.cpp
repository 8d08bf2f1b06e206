#include "storage/volumes_file.h"

#include <filesystem>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::storage {
namespace {

/// The member's text, trimmed, when it is a string with something besides whitespace.
std::optional<std::string> non_blank_member(const Json& raw, const char* key) {
  auto member = raw.find(key);
  if (member == raw.end() || !member->is_string()) return std::nullopt;
  std::string trimmed = core::trim(member->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> first_non_blank(const Json& raw, const char* key, const char* alias) {
  if (auto value = non_blank_member(raw, key)) return value;
  return non_blank_member(raw, alias);
}

std::expected<void, std::string> create_config_dir(const std::string& config_dir) {
  std::error_code error;
  // create_directories uses mode 0777, which the process umask then narrows.
  std::filesystem::create_directories(config_dir, error);
  if (error) return std::unexpected("mkdir " + config_dir + ": " + error.message());
  return {};
}

}  // namespace

Json to_json(const VolumeEntry& entry) {
  return Json{{"id", entry.id},
              {"label", entry.label},
              {"kind", core::optional_json(entry.kind)},
              {"rootPath", entry.root_path},
              {"mountPath", core::optional_json(entry.mount_path)},
              {"enabled", entry.enabled},
              {"fstype", core::optional_json(entry.fstype)},
              {"source", core::optional_json(entry.source)}};
}

std::string lower_kind(const VolumeEntry& entry) {
  return entry.kind ? core::to_lower(*entry.kind) : std::string();
}

std::optional<VolumeEntry> normalize_volume(const Json& raw) {
  if (!raw.is_object()) return std::nullopt;
  auto id = non_blank_member(raw, "id");
  auto root_path = first_non_blank(raw, "rootPath", "root");
  if (!id || !root_path) return std::nullopt;

  auto enabled = raw.find("enabled");
  return VolumeEntry{
      .id = *id,
      .label = non_blank_member(raw, "label").value_or(*id),
      .kind = non_blank_member(raw, "kind"),
      .root_path = *root_path,
      .mount_path = first_non_blank(raw, "mountPath", "mount"),
      .enabled = enabled == raw.end() || !enabled->is_boolean() || enabled->get<bool>(),
      .fstype = non_blank_member(raw, "fstype"),
      .source = non_blank_member(raw, "source"),
  };
}

std::string volumes_file_path(const std::string& config_dir) {
  return core::join_path(config_dir, "volumes.json");
}

std::vector<VolumeEntry> load_volumes(const std::string& config_dir) {
  auto text = core::read_text_limited(volumes_file_path(config_dir), core::kFileReadLimit);
  if (!text) return {};
  Json document = Json::parse(*text, nullptr, false);
  if (!document.is_object()) return {};
  auto volumes = document.find("volumes");
  if (volumes == document.end() || !volumes->is_array()) return {};

  std::vector<VolumeEntry> entries;
  for (const Json& raw : *volumes) {
    if (auto entry = normalize_volume(raw)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<std::vector<VolumeEntry>, std::string> save_volumes(const std::string& config_dir,
                                                                  const Json& raw_entries) {
  std::vector<VolumeEntry> entries;
  Json document = {{"volumes", Json::array()}};
  for (const Json& raw : raw_entries) {
    if (auto entry = normalize_volume(raw)) {
      document["volumes"].push_back(to_json(*entry));
      entries.push_back(std::move(*entry));
    }
  }
  if (entries.empty()) return std::unexpected("at least one volume is required");
  if (auto created = create_config_dir(config_dir); !created) {
    return std::unexpected(created.error());
  }
  std::string text = core::to_pretty_json_text(document) + "\n";
  if (auto written = core::replace_file(volumes_file_path(config_dir), text); !written) {
    return std::unexpected("write volumes.json under " + config_dir + ": " + written.error());
  }
  return entries;
}

}  // namespace tarnwick::storage

#include "storage/volumes_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/unique_fd.h"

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

/// Every member a raw entry may carry text in, the aliases included.
constexpr std::array<const char*, 9> kTextMembers = {
    "id", "label", "kind", "rootPath", "root", "mountPath", "mount", "fstype", "source"};

/// A member holding a NUL character, which every system call would cut short there.
std::optional<std::string> member_with_nul(const Json& raw) {
  if (!raw.is_object()) return std::nullopt;
  for (const char* key : kTextMembers) {
    auto member = raw.find(key);
    if (member != raw.end() && member->is_string() &&
        member->get_ref<const std::string&>().find('\0') != std::string::npos) {
      return key;
    }
  }
  return std::nullopt;
}

/// Fails with why these raw entries must not be saved.
core::Result<void> check_savable(const Json& raw_entries, const std::vector<VolumeEntry>& entries) {
  std::size_t position = 0;
  for (const Json& raw : raw_entries) {
    ++position;
    if (auto member = member_with_nul(raw)) {
      return core::fail("\"" + *member + "\" of volume entry " + std::to_string(position) +
                        " holds a NUL character");
    }
  }
  std::set<std::string_view> ids;
  for (const VolumeEntry& entry : entries) {
    // Two volumes under one id would share one location and one migration target.
    if (!ids.insert(entry.id).second) return core::fail("duplicate volume id '" + entry.id + "'");
  }
  return {};
}

/// Whether a volumes.json is there but not readable as volumes (damaged, not JSON, another
/// shape): replacing it would lose a configuration that only looks empty.
bool is_unreadable_volumes_file(const std::string& path) {
  if (!core::is_existing_file(path)) return false;
  auto text = core::read_text_limited(path, core::kFileReadLimit);
  if (!text) return true;
  const auto document = core::parse_json(*text);
  if (!document || !document->is_object()) return true;
  auto volumes = document->find("volumes");
  return volumes == document->end() || !volumes->is_array();
}

/// Moves an unreadable volumes.json aside; the copy's path, when one was kept.
core::Result<std::optional<std::string>> keep_unreadable_file(const std::string& path) {
  if (!is_unreadable_volumes_file(path)) return std::nullopt;
  const std::string kept = path + ".broken";
  if (::rename(path.c_str(), kept.c_str()) != 0) {
    return core::fail("keep " + path + " as " + kept + ": " + core::system_error_text(errno));
  }
  return kept;
}

}  // namespace

Json to_json(const VolumeEntry& entry) {
  return Json{{"id", entry.id},
              {"label", entry.label},
              {"kind", core::optional_json(entry.kind.text())},
              {"rootPath", entry.root_path},
              {"mountPath", core::optional_json(entry.mount_path)},
              {"enabled", entry.enabled},
              {"fstype", core::optional_json(entry.fstype)},
              {"source", core::optional_json(entry.source)}};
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
  return parse_volumes(*text);
}

std::vector<VolumeEntry> parse_volumes(std::string_view text) {
  const auto document = core::parse_json(text);
  if (!document || !document->is_object()) return {};
  auto volumes = document->find("volumes");
  if (volumes == document->end() || !volumes->is_array()) return {};

  std::vector<VolumeEntry> entries;
  for (const Json& raw : *volumes) {
    if (auto entry = normalize_volume(raw)) entries.push_back(std::move(*entry));
  }
  return entries;
}

namespace {

/// A root spelled "<dir>/lnk/.." names one folder to the kernel and another to a reader of the
/// text: saved folders carry no "." or ".." components, so both read them alike.
void clean_folders(VolumeEntry& entry) {
  entry.root_path = core::lexically_normal(entry.root_path);
  if (entry.mount_path) entry.mount_path = core::lexically_normal(*entry.mount_path);
}

}  // namespace

core::Result<SavedVolumes> save_volumes(const std::string& config_dir, const Json& raw_entries) {
  SavedVolumes saved;
  Json document = {{"volumes", Json::array()}};
  for (const Json& raw : raw_entries) {
    if (auto entry = normalize_volume(raw)) {
      clean_folders(*entry);
      document["volumes"].push_back(to_json(*entry));
      saved.entries.push_back(std::move(*entry));
    }
  }
  TRY(check_savable(raw_entries, saved.entries));
  if (saved.entries.empty()) return core::fail("at least one volume is required");
  std::string text = core::to_pretty_json_text(document) + "\n";
  if (text.size() > core::kFileReadLimit) {
    return core::fail("volumes.json would be " + std::to_string(text.size()) +
                      " bytes, more than the " + std::to_string(core::kFileReadLimit) +
                      " bytes it can be read back with");
  }
  TRY(core::create_folders(config_dir));
  const std::string path = volumes_file_path(config_dir);
  saved.broken_copy = TRY(keep_unreadable_file(path));
  if (auto written = core::replace_file(path, text); !written) {
    return std::unexpected(
        written.error().prefixed("write volumes.json under " + config_dir + ": "));
  }
  return saved;
}

}  // namespace tarnwick::storage

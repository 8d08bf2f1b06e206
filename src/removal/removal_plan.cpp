#include "removal/removal_plan.h"

#include <algorithm>
#include <map>

#include "core/paths.h"
#include "migration/path_safety.h"

namespace tarnwick::removal {
namespace {

using migration::clean_path;

/// Cleaned folder to the slugs of every candidate using it, in inventory order.
using UsersMap = std::map<std::string, std::vector<std::string>>;

struct UsersMaps {
  UsersMap prefixes;
  UsersMap installs;
};

UsersMaps users_of(const std::vector<RemovalCandidate>& inventory) {
  UsersMaps maps;
  for (const RemovalCandidate& candidate : inventory) {
    if (candidate.prefix) maps.prefixes[clean_path(*candidate.prefix)].push_back(candidate.slug);
    if (candidate.install_dir) maps.installs[clean_path(*candidate.install_dir)].push_back(candidate.slug);
  }
  return maps;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string text;
  for (const std::string& piece : texts) text += (text.empty() ? "" : std::string(separator)) + piece;
  return text;
}

class Planner {
 public:
  Planner(const std::string& slug, const storage::StorageRoots& roots, const MountPaths& mount_paths,
          RemovalReport& report)
      : slug_(slug), roots_(roots), mount_paths_(mount_paths), report_(report) {}

  /// Only the first rule that applies decides.
  void check_folder(const std::string& folder, const UsersMap& users, const std::string& kind) {
    const std::string path = clean_path(folder);
    if (migration::is_windows_share(folder)) return block(path, "Windows PC path", {});
    if (!is_deletable_folder(folder, roots_, mount_paths_)) return block(path, "outside allowed roots", {});
    std::vector<std::string> others;
    if (auto found = users.find(path); found != users.end()) {
      std::ranges::copy_if(found->second, std::back_inserter(others),
                           [&](const std::string& user) { return user != slug_; });
    }
    if (others.empty()) {
      report_.would_delete.push_back({.path = path, .kind = kind});
      return;
    }
    report_.keepers.insert(report_.keepers.end(), others.begin(), others.end());
    block(path, "shared " + kind, std::move(others));
  }

  /// A folder on a card or share that is not there now cannot be told apart from one that
  /// is gone: such a removal waits until the storage is back.
  void check_mounts() {
    const std::vector<DeleteItem> folders = report_.would_delete;
    for (const DeleteItem& item : folders) {
      if (item.kind != "prefix" && item.kind != "install") continue;
      auto key = removal_storage_key(item.path, roots_);
      if (!key || !needs_mount_check(*key) || is_storage_mounted(*key, mount_paths_)) continue;
      block(item.path, *key + " not mounted at " + mount_paths_.at(*key), {});
    }
  }

 private:
  void block(const std::string& path, std::string reason, std::vector<std::string> keepers) {
    report_.blocked.push_back({.path = path, .reason = std::move(reason), .keepers = std::move(keepers)});
  }

  const std::string& slug_;
  const storage::StorageRoots& roots_;
  const MountPaths& mount_paths_;
  RemovalReport& report_;
};

std::string refusal_message(const std::vector<BlockedFolder>& blocked) {
  std::vector<std::string> mounts;
  std::vector<std::string> shared;
  std::vector<std::string> all;
  for (const BlockedFolder& folder : blocked) {
    const std::string entry = folder.path + " (" + folder.reason + ")";
    all.push_back(entry);
    if (folder.reason.find("not mounted") != std::string::npos) mounts.push_back(entry);
    if (folder.reason.starts_with("shared")) shared.push_back(folder.path + " (" + joined(folder.keepers, ", ") + ")");
  }
  if (!mounts.empty()) {
    return "Refusing to remove: storage mount unavailable. Remount and retry. " + joined(mounts, "; ");
  }
  if (!shared.empty()) {
    return "Refusing to remove: wine prefix or install folder is shared with other Lutris games. " +
           joined(shared, ", ");
  }
  return "Refusing to remove: " + joined(all, "; ");
}

}  // namespace

std::expected<RemovalReport, std::string> plan_removal(const std::string& slug,
                                                       const std::vector<RemovalCandidate>& inventory,
                                                       const storage::StorageRoots& roots,
                                                       const MountPaths& mount_paths) {
  auto candidate = std::ranges::find(inventory, slug, &RemovalCandidate::slug);
  if (candidate == inventory.end()) {
    return std::unexpected("No installed Lutris wine game with slug '" + slug + "'");
  }
  RemovalReport report{.slug = slug,
                       .name = candidate->name,
                       .lutris_id = candidate->id,
                       .prefix = candidate->prefix,
                       .yaml_path = candidate->yaml_path};
  if (candidate->install_dir) report.install_dirs.push_back(*candidate->install_dir);

  const UsersMaps users = users_of(inventory);
  Planner planner(slug, roots, mount_paths, report);
  if (candidate->prefix) planner.check_folder(*candidate->prefix, users.prefixes, "prefix");
  if (candidate->install_dir) planner.check_folder(*candidate->install_dir, users.installs, "install");
  planner.check_mounts();

  if (candidate->yaml_path && core::is_existing_file(*candidate->yaml_path)) {
    report.would_delete.push_back({.path = *candidate->yaml_path, .kind = "yaml"});
  }
  report.would_delete.push_back(
      {.path = "lutris:pga.db games id=" + std::to_string(candidate->id) + " slug=" + slug,
       .kind = "lutris-db"});
  if (!report.blocked.empty()) report.error = refusal_message(report.blocked);
  std::ranges::sort(report.keepers);
  report.keepers.erase(std::ranges::unique(report.keepers).begin(), report.keepers.end());
  report.ok = report.blocked.empty();
  return report;
}

std::optional<std::pair<int, std::string>> removal_refusal(const RemovalReport& report) {
  if (!report.blocked.empty()) return std::pair(2, report.error.value_or("Refusing to remove"));
  if (report.shortcut_appid && report.steam_running && !report.steam_cef_available) {
    return std::pair(3, std::string("Steam is running but the live CEF debug port is unavailable. Quit Steam / "
                                    "Game Mode, then retry, or enable Steam remote debugging (port 8080)"));
  }
  return std::nullopt;
}

}  // namespace tarnwick::removal

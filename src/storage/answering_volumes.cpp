#include "storage/answering_volumes.h"

#include <map>

#include "core/answering_folders.h"
#include "core/dead_mounts.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/paths.h"
#include "storage/storage_roots.h"
#include "storage/volume_status.h"

namespace tarnwick::storage {
namespace {

/// Asked folder to whether it answered.
std::map<std::string, bool>& answers() {
  static std::map<std::string, bool> by_folder;
  return by_folder;
}

std::string asked_folder(const VolumeEntry& entry) {
  const std::string& folder =
      entry.mount_path && !entry.mount_path->empty() ? *entry.mount_path : entry.root_path;
  return core::strip_trailing_slashes(folder);
}

}  // namespace

bool may_stop_answering(const VolumeEntry& entry) {
  return lower_kind(entry) != "local" && !asked_folder(entry).empty();
}

void ask_volumes(const std::vector<VolumeEntry>& entries) {
  std::vector<std::string> folders;
  std::vector<const VolumeEntry*> asked;
  for (const VolumeEntry& entry : entries) {
    const std::string folder = asked_folder(entry);
    if (!may_stop_answering(entry) || answers().contains(folder)) continue;
    answers()[folder] = true;
    folders.push_back(folder);
    asked.push_back(&entry);
  }
  const std::vector<bool> answered = core::folders_answering(
      folders, kProbeTimeLimit,
      core::StuckProbes(core::join_path(core::storage_config_dir(), "stuck-probes")));
  for (std::size_t index = 0; index < folders.size(); ++index) {
    if (answered[index]) continue;
    answers()[folders[index]] = false;
    core::fence_off(folders[index], asked[index]->id);
    core::write_diagnostic_line(asked[index]->id + " is not responding");
  }
}

bool is_unanswering(const VolumeEntry& entry) {
  auto found = answers().find(asked_folder(entry));
  return found != answers().end() && !found->second;
}

std::optional<std::string> unanswering_volume_of(std::string_view path) {
  return core::fenced_by(path);
}

}  // namespace tarnwick::storage

#include "storage/answering_volumes.h"

#include <algorithm>
#include <map>

#include "core/answering_folders.h"
#include "core/dead_mounts.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/paths.h"
#include "storage/path_spelling.h"
#include "storage/storage_roots.h"
#include "storage/volume_status.h"

namespace tarnwick::storage {
namespace {

/// Asked folder to whether it answered.
std::map<std::string, bool>& answers() {
  static std::map<std::string, bool> by_folder;
  return by_folder;
}

/// A volume that may stop answering and answered when asked: its folders are asked in turn
/// before anything touches them.
struct AnsweringShare {
  std::string id;
  std::string asked_folder;
  std::string root;  ///< cleaned
};

std::vector<AnsweringShare>& answering_shares() {
  static std::vector<AnsweringShare> shares;
  return shares;
}

core::StuckProbes stuck_probes() {
  return core::StuckProbes(core::join_path(core::storage_config_dir(), "stuck-probes"));
}

/// The volume's file system is fenced and said to be not responding.
void give_up_on(const std::string& folder, const std::string& id) {
  answers()[folder] = false;
  core::fence_off(folder, id);
  core::write_diagnostic_line(id + " is not responding");
}

std::string asked_folder(const VolumeEntry& entry) {
  const std::string& folder =
      entry.mount_path && !entry.mount_path->empty() ? *entry.mount_path : entry.root_path;
  return core::strip_trailing_slashes(folder);
}

}  // namespace

bool may_stop_answering(const VolumeEntry& entry) {
  return entry.kind.may_hang() && !asked_folder(entry).empty();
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
  const std::vector<bool> answered =
      core::folders_answering(folders, kProbeTimeLimit, stuck_probes());
  for (std::size_t index = 0; index < folders.size(); ++index) {
    if (answered[index]) {
      answering_shares().push_back({.id = asked[index]->id,
                                    .asked_folder = folders[index],
                                    .root = clean_path(asked[index]->root_path)});
    } else {
      give_up_on(folders[index], asked[index]->id);
    }
  }
}

bool on_answering_share(std::string_view folder) {
  return std::ranges::any_of(answering_shares(), [&](const AnsweringShare& share) {
    return root_contains(share.root, folder);
  });
}

void ask_folders(const std::vector<std::string>& folders) {
  for (const AnsweringShare& share : answering_shares()) {
    if (!answers()[share.asked_folder] || share.root.empty()) continue;
    std::vector<std::string> its;
    for (const std::string& folder : folders) {
      if (root_contains(share.root, folder)) its.push_back(folder);
    }
    const core::InTurn asked = core::folders_answering_in_turn(its, kProbeTimeLimit);
    if (asked.answered == its.size()) continue;
    // The child sleeping on the silent folder stands for the share in the next commands.
    if (asked.stuck_child > 0) stuck_probes().remember(share.asked_folder, asked.stuck_child);
    give_up_on(share.asked_folder, share.id);
  }
}

bool answers_again(const std::string& folder, const std::string& id) {
  if (core::is_fenced(folder)) return false;
  const bool answered = core::folders_answering({folder}, kProbeTimeLimit, stuck_probes()).front();
  if (!answered) give_up_on(folder, id);
  return answered;
}

bool is_unanswering(const VolumeEntry& entry) {
  auto found = answers().find(asked_folder(entry));
  return found != answers().end() && !found->second;
}

std::optional<std::string> unanswering_volume_of(std::string_view path) {
  return core::fenced_by(path);
}

}  // namespace tarnwick::storage

/*
 * Tracks which volumes that may hang still answer, keyed by the folder probed for each.
 * ask_volumes probes each such folder once with a time limit and records the ones that answer as
 * shares. ask_folders then probes folders under those shares in turn. answers_again probes one
 * folder again unless it is fenced. Every path that finds silence goes through give_up_on, which
 * records the folder as not answering, fences it and reports it. Probes that get stuck are tracked
 * through stuck_, whose file lies under the config folder.
 */
#include "storage/answering_volumes.h"

#include <algorithm>
#include <map>

#include "core/answering_folders.h"
#include "core/json_output.h"
#include "core/paths.h"
#include "storage/path_spelling.h"
#include "storage/storage_roots.h"
#include "storage/volume_status.h"

namespace tarnwick::storage {
namespace {

// The mount path wins when it is set and non-empty; otherwise the root path is used.
std::string asked_folder(const VolumeEntry& entry) {
  const std::string& folder =
      entry.mount_path && !entry.mount_path->empty() ? *entry.mount_path : entry.root_path;
  return core::strip_trailing_slashes(folder);
}

}  // namespace

bool may_stop_answering(const VolumeEntry& entry) {
  // A volume with no folder to ask is never probed.
  return entry.kind.may_hang() && !asked_folder(entry).empty();
}

// With no config folder, stuck_ gets an empty path.
VolumeHealth::VolumeHealth(const std::string& config_dir)
    : stuck_(config_dir.empty() ? "" : core::join_path(config_dir, "stuck-probes")) {}

/// The volume's file system is fenced and said to be not responding.
void VolumeHealth::give_up_on(const std::string& folder, const std::string& id) {
  answers_[folder] = false;
  dead_.fence_off(folder, id);
  core::write_diagnostic_line(id + " is not responding");
}

void VolumeHealth::ask_volumes(const std::vector<VolumeEntry>& entries) {
  std::vector<std::string> folders;
  std::vector<const VolumeEntry*> asked;
  for (const VolumeEntry& entry : entries) {
    const std::string folder = asked_folder(entry);
    // The folder is marked true before probing, so another entry with the same folder in this
    // batch is skipped, as is any folder asked before.
    if (!may_stop_answering(entry) || answers_.contains(folder)) continue;
    answers_[folder] = true;
    folders.push_back(folder);
    asked.push_back(&entry);
  }
  // answered[i] belongs to folders[i] and asked[i].
  const std::vector<bool> answered = core::folders_answering(folders, kProbeTimeLimit, stuck_);
  for (std::size_t index = 0; index < folders.size(); ++index) {
    if (answered[index]) {
      answering_shares_.push_back({.id = asked[index]->id,
                                   .asked_folder = folders[index],
                                   .root = clean_path(asked[index]->root_path)});
    } else {
      give_up_on(folders[index], asked[index]->id);
    }
  }
}

bool VolumeHealth::on_answering_share(std::string_view folder) const {
  return std::ranges::any_of(answering_shares_, [&](const AnsweringShare& share) {
    return root_contains(share.root, folder);
  });
}

void VolumeHealth::ask_folders(const std::vector<std::string>& folders) {
  for (const AnsweringShare& share : answering_shares_) {
    // Shares already given up on, and shares with an empty root, are skipped.
    if (!answers_[share.asked_folder] || share.root.empty()) continue;
    std::vector<std::string> its;
    for (const std::string& folder : folders) {
      if (root_contains(share.root, folder)) its.push_back(folder);
    }
    const core::InTurn asked = core::folders_answering_in_turn(its, kProbeTimeLimit);
    // The share keeps its standing only if every folder under it answered.
    if (asked.answered == its.size()) continue;
    // The child sleeping on the silent folder stands for the share in the next commands.
    if (asked.stuck_child > 0) stuck_.remember(share.asked_folder, asked.stuck_child);
    give_up_on(share.asked_folder, share.id);
  }
}

bool VolumeHealth::answers_again(const std::string& folder, const std::string& id) {
  // A fenced folder is never probed again and stays not answering.
  if (dead_.is_fenced(folder)) return false;
  const bool answered = core::folders_answering({folder}, kProbeTimeLimit, stuck_).front();
  if (!answered) give_up_on(folder, id);
  return answered;
}

bool VolumeHealth::is_unanswering(const VolumeEntry& entry) const {
  // A folder that was never asked does not count as not answering.
  auto found = answers_.find(asked_folder(entry));
  return found != answers_.end() && !found->second;
}

}  // namespace tarnwick::storage

#include "storage/share_probe.h"

#include <optional>

#include "core/json_members.h"
#include "core/paths.h"
#include "core/text.h"
#include "storage/answering_volumes.h"
#include "storage/mount_classification.h"
#include "storage/mounted_filesystems.h"

namespace tarnwick::storage {
namespace {

using core::Json;

/// The NFS state folder holds the kernel's own mounts (rpc_pipefs and the like).
bool is_nfs_state_mount(const std::string& target) { return target.starts_with("/var/lib/nfs"); }

/// The folder the share resolves to, so that a second path to it is recognised.
std::string canonical_key(const core::DeadMounts& dead, const std::string& target) {
  return core::strip_trailing_slashes(core::normalize_path(dead, target).value_or(target));
}

VolumeEntry share_entry(const core::DeadMounts& dead, const std::string& target,
                        const MountClass& share, const std::string& fstype,
                        const std::optional<std::string>& source) {
  return {.id = share.kind + "_" + slugify(mount_point_name(target)),
          .label = share.label,
          .kind = share.kind,
          .root_path = suggested_game_root(dead, target, share.kind),
          .mount_path = target,
          .enabled = true,
          .fstype = fstype.empty() ? std::nullopt : std::optional(fstype),
          .source = source};
}

}  // namespace

std::vector<VolumeStatus> probe_network_shares(VolumeHealth& health,
                                               const std::set<std::string>& permanent_targets,
                                               const std::vector<Json>& filesystems) {
  std::vector<VolumeEntry> entries;
  for (const Json& filesystem : filesystems) {
    std::string target = core::string_member(filesystem, "target").value_or("");
    std::string fstype = core::to_lower(core::string_member(filesystem, "fstype").value_or(""));
    std::optional<std::string> source = core::string_member(filesystem, "source");
    if (is_pseudo_filesystem(fstype) || is_nfs_state_mount(target)) continue;

    auto share = classify_mount(target, fstype, source.value_or(""));
    if (!share || (share->kind != "nfs" && share->kind != "smb")) continue;
    entries.push_back(share_entry(health.dead(), target, *share, fstype, source));
  }
  // A share not configured yet may be just as gone as a configured one: asked before anything
  // (its canonical path included) touches it.
  health.ask_volumes(entries);
  std::vector<VolumeStatus> shares;
  std::set<std::string> seen;
  for (const VolumeEntry& entry : entries) {
    if (!seen.insert(canonical_key(health.dead(), *entry.mount_path)).second) continue;
    shares.push_back(annotate_volume(health.dead(), entry, permanent_targets, filesystems));
  }
  return shares;
}

}  // namespace tarnwick::storage

#pragma once
// Which configured volumes answer: a share whose server went away must not stall a command,
// which then reports it as not mounted and touches nothing on it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/volumes_file.h"

namespace tarnwick::storage {

/// How long work on a share's files may get nowhere before the share counts as gone: longer
/// than any one call on a share that is merely slow (core/watched_child).
inline constexpr std::chrono::seconds kShareIdleLimit{20};

/// Whether a volume could stop answering and hold whoever touches it: every kind but "local".
bool may_stop_answering(const VolumeEntry& entry);

/// Asks every volume of another kind than "local" that was not asked yet in this command, all
/// at once (core::folders_answering, kProbeTimeLimit each): its mount folder, else its root.
/// A probe left asleep on a dead share is remembered in "stuck-probes/" of the configuration
/// folder, and that folder is not asked again while it sleeps (core/stuck_probes).
/// The file system of one that does not answer is fenced off (core/dead_mounts), and standard
/// error says "{id} is not responding".
void ask_volumes(const std::vector<VolumeEntry>& entries);

/// Asks the folders (spelled as clean_path writes them) that lie in the root of a volume that
/// answered ask_volumes before anything touches them, one child per volume asking its folders
/// in turn: a game folder that does not answer while its volume's mount folder does (a share
/// answering that from a cache) gives up on the whole volume as ask_volumes does.
void ask_folders(const std::vector<std::string>& folders);

/// Whether ask_folders would ask `folder` (spelled as clean_path writes it): it lies in the
/// root of a volume that may stop answering and answered. Gathering only those keeps a library
/// on local volumes free of the cost.
bool on_answering_share(std::string_view folder);

/// Asks `folder` of the volume `id` once more, right before work on it in this process: one
/// that does not answer now is given up on as ask_volumes does, and a child left asleep there
/// is remembered like the others.
bool answers_again(const std::string& folder, const std::string& id);

/// Whether `entry` was asked and did not answer.
bool is_unanswering(const VolumeEntry& entry);

/// The id of the volume that did not answer and whose file system `path` leads onto (through
/// links, bind mounts or any spelling), if any.
std::optional<std::string> unanswering_volume_of(std::string_view path);

}  // namespace tarnwick::storage

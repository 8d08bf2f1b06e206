#pragma once
// Which configured volumes answer: a share whose server went away must not stall a command,
// which then reports it as not mounted and touches nothing on it.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dead_mounts.h"
#include "core/stuck_probes.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {

/// How long work on a share's files may get nowhere before the share counts as gone: longer
/// than any one call on a share that is merely slow (core/watched_child).
inline constexpr std::chrono::seconds kShareIdleLimit{20};

/// Whether a volume could stop answering and hold whoever touches it: every kind but "local".
bool may_stop_answering(const VolumeEntry& entry);

/// What one command learned of its volumes' health: which were asked and answered, and the
/// file systems of those that did not (core::DeadMounts), which every check of a path on a
/// volume is given. A command makes one and passes it to whatever touches its volumes; asking
/// is what changes it.
class VolumeHealth {
 public:
  /// Keeps the probe children left asleep in "stuck-probes/" of `config_dir`
  /// (core/stuck_probes); an empty `config_dir` keeps none.
  explicit VolumeHealth(const std::string& config_dir);
  VolumeHealth() = default;  ///< asks nothing yet and keeps no probe

  /// Asks every volume of another kind than "local" that was not asked yet, all at once
  /// (core::folders_answering, kProbeTimeLimit each): its mount folder, else its root. A
  /// folder whose probe from an earlier command still sleeps is not asked again. The file
  /// system of one that does not answer is fenced off, and standard error says
  /// "{id} is not responding".
  void ask_volumes(const std::vector<VolumeEntry>& entries);

  /// Asks the folders (spelled as clean_path writes them) that lie in the root of a volume that
  /// answered ask_volumes before anything touches them, one child per volume asking its folders
  /// in turn: a game folder that does not answer while its volume's mount folder does (a share
  /// answering that from a cache) gives up on the whole volume as ask_volumes does.
  void ask_folders(const std::vector<std::string>& folders);

  /// Whether ask_folders would ask `folder` (spelled as clean_path writes it): it lies in the
  /// root of a volume that may stop answering and answered. Gathering only those keeps a
  /// library on local volumes free of the cost.
  bool on_answering_share(std::string_view folder) const;

  /// Asks `folder` of the volume `id` once more, right before work on it in this process: one
  /// that does not answer now is given up on as ask_volumes does, and a child left asleep there
  /// is remembered like the others.
  bool answers_again(const std::string& folder, const std::string& id);

  /// Whether `entry` was asked and did not answer.
  bool is_unanswering(const VolumeEntry& entry) const;

  /// The id of the volume that did not answer and whose file system `path` leads onto (through
  /// links, bind mounts or any spelling), if any.
  std::optional<std::string> unanswering_volume_of(std::string_view path) const {
    return dead_.fenced_by(path);
  }

  /// The file systems of the volumes that did not answer, for the path checks.
  const core::DeadMounts& dead() const { return dead_; }

 private:
  /// A volume that may stop answering and answered when asked: its folders are asked in turn
  /// before anything touches them.
  struct AnsweringShare {
    std::string id;
    std::string asked_folder;
    std::string root;  ///< cleaned
  };

  void give_up_on(const std::string& folder, const std::string& id);

  core::StuckProbes stuck_{""};
  std::map<std::string, bool> answers_;  ///< asked folder to whether it answered
  std::vector<AnsweringShare> answering_shares_;
  core::DeadMounts dead_;
};

}  // namespace tarnwick::storage

#include "mounts/volume_record.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/json_members.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "mounts/pending_mount.h"
#include "storage/volumes_file.h"

namespace tarnwick::mounts {
namespace {

/// The volume to add: `addVolume` as given, with its trimmed id and root folder.
struct NewVolume {
  const core::Json& raw;
  std::string id;
  std::string root_path;
};

std::optional<NewVolume> volume_to_add(const core::Json& request) {
  auto raw = request.find("addVolume");
  if (raw == request.end() || !raw->is_object()) return std::nullopt;
  std::string id = core::trim(core::string_member(*raw, "id").value_or(""));
  std::string root_path = core::trim(core::string_member(*raw, "rootPath").value_or(""));
  if (id.empty() || root_path.empty()) return std::nullopt;
  return NewVolume{*raw, std::move(id), std::move(root_path)};
}

/// The process's effective user and group are the owner's while this lives, with no
/// supplementary groups; all three are set back on destruction. Only root switches, and only
/// for another user.
class ActingAsOwner {
 public:
  explicit ActingAsOwner(const MountOwner& owner) {
    if (::geteuid() != 0 || owner.uid == 0) return;
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0) groups_.clear();
    switched_ = true;
    if (::setgroups(0, nullptr) != 0 || ::setegid(owner.gid) != 0 || ::seteuid(owner.uid) != 0) {
      outcome_ = core::fail("act as user " + std::to_string(owner.uid) + ": " +
                            core::system_error_text(errno));
    }
  }

  ~ActingAsOwner() {
    if (!switched_) return;
    // Root again first: only root may set the group and the groups back.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 ||
        ::setgroups(groups_.size(), groups_.data()) != 0) {
      // Nothing sensible is left to do; the process ends right after the installation.
    }
  }

  ActingAsOwner(const ActingAsOwner&) = delete;
  ActingAsOwner& operator=(const ActingAsOwner&) = delete;

  /// Fails with why the switch failed.
  const core::Result<void>& outcome() const { return outcome_; }

 private:
  std::vector<gid_t> groups_;
  bool switched_ = false;
  core::Result<void> outcome_;
};

/// Saves the existing volumes without those the new one replaces, then the new one, as given.
core::Result<void> save_with(const std::string& config_dir, const NewVolume& volume) {
  core::Json entries = core::Json::array();
  for (const storage::VolumeEntry& entry : storage::load_volumes(config_dir)) {
    if (entry.id != volume.id && entry.root_path != volume.root_path) {
      entries.push_back(storage::to_json(entry));
    }
  }
  entries.push_back(volume.raw);
  // The list says where the user's games are; nobody else needs to read it.
  const mode_t previous_umask = ::umask(077);
  auto saved = storage::save_volumes(config_dir, entries);
  ::umask(previous_umask);
  TRY(saved);
  return {};
}

}  // namespace

core::Result<void> record_volume(const core::Json& request, const MountOwner& owner,
                                 const std::string& own_config_dir) {
  const std::string config_dir = core::string_member(request, "configDir").value_or(own_config_dir);
  const ActingAsOwner acting(owner);
  // Never write as root into a folder the request names.
  TRY(acting.outcome());
  if (auto volume = volume_to_add(request)) TRY(save_with(config_dir, *volume));
  remove_pending_mount(config_dir);
  return {};
}

}  // namespace tarnwick::mounts

/*
 * Manages pending-mount.json in the configuration folder. hand_over_request adds `configDir`,
 * `uid` and `gid` where the request lacks them, and write_pending_mount stores the result
 * pretty-printed with mode 0600. remove_pending_mount deletes the file.
 * remove_abandoned_pending_mount deletes it only when the folder's writer lock can be taken
 * without waiting.
 */
#include "mounts/pending_mount.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/writer_lock.h"

namespace tarnwick::mounts {

std::string pending_mount_path(const std::string& config_dir) {
  return core::join_path(config_dir, "pending-mount.json");
}

core::Json hand_over_request(const core::Json& request, const std::string& config_dir, uid_t uid,
                             gid_t gid) {
  // The request is copied, and emplace on a JSON object inserts only keys it lacks, so members
  // already present keep their values and types.
  core::Json handed = request;
  handed.emplace("configDir", config_dir);
  handed.emplace("uid", uid);
  handed.emplace("gid", gid);
  return handed;
}

core::Result<void> write_pending_mount(const std::string& config_dir, const core::Json& request) {
  const std::string path = pending_mount_path(config_dir);
  const std::string text = core::to_pretty_json_text(request) + "\n";
  // The file layer's error text gets the path in front, for example "write
  // <dir>/pending-mount.json: No such file or directory".
  if (auto written = core::replace_file_with_mode(path, text, 0600); !written) {
    return std::unexpected(written.error().prefixed("write " + path + ": "));
  }
  return {};
}

void remove_pending_mount(const std::string& config_dir) {
  ::unlink(pending_mount_path(config_dir).c_str());
}

void remove_abandoned_pending_mount(const std::string& config_dir) {
  struct stat status {};
  // A folder without the file, or a missing folder, returns here without taking or creating any
  // lock.
  if (::lstat(pending_mount_path(config_dir).c_str(), &status) != 0) return;
  // Not waiting: a lock someone holds means a request may be waiting on the file.
  const auto lock = core::take_writer_lock(config_dir, "removing an abandoned pending-mount.json",
                                           std::chrono::milliseconds(0));
  // `lock` is still in scope while the file is removed; it goes out of scope only when the
  // function returns.
  if (lock) remove_pending_mount(config_dir);
}

}  // namespace tarnwick::mounts

#pragma once
// pending-mount.json: the request handed from the desktop user's process to its elevated
// copy. It holds an SMB password in the clear, so it is private and short-lived.

#include <sys/types.h>

#include <string>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::mounts {

/// The hand-over file inside the configuration folder.
std::string pending_mount_path(const std::string& config_dir);

/// The request with `configDir`, `uid` and `gid` added where it lacks them (members present,
/// of whatever type, stay as they are).
core::Json hand_over_request(const core::Json& request, const std::string& config_dir, uid_t uid,
                             gid_t gid);

/// Writes the request pretty-printed, with mode 0600 from the file's creation on. Error:
/// "write <path>: <the system's error text>".
core::Result<void> write_pending_mount(const std::string& config_dir, const core::Json& request);

/// Removes the hand-over file; a missing file is fine, other errors are ignored.
void remove_pending_mount(const std::string& config_dir);

/// Removes a hand-over file that no running request waits on: one a request killed outright
/// (SIGKILL) left behind. A request writes the file only while it holds the folder's writer
/// lock and removes it before letting go, so a file in a folder whose lock is free is nobody's;
/// the lock is held while the file goes, so no new request writes one meanwhile. Any command
/// may call it; a folder without the file is not touched.
void remove_abandoned_pending_mount(const std::string& config_dir);

}  // namespace tarnwick::mounts

#pragma once
// One writer at a time: commands that change files (a move, a removal, the volumes file) hold
// an advisory lock on a file in the configuration folder, so two of them never rewrite the
// same game folders, database or Steam files at once. Commands that only read never take it.

#include <chrono>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/unique_fd.h"

namespace tarnwick::core {

/// Held until destroyed; the system also lets go of it when the process ends, however it ends.
class WriterLock {
 public:
  explicit WriterLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

/// Name of the lock file in the configuration folder.
inline constexpr std::string_view kWriterLockFile = "writer.lock";

/// Takes the lock in `config_dir` (made if missing, or "mkdir <dir>: <reason>" as every
/// command that writes there reports it) for the command described by `command`, which a
/// waiting command shows. Waits up to `patience` for a running holder, then fails with a
/// message naming what holds it: the first line of its description, at most 200 characters.
Result<WriterLock> take_writer_lock(const std::string& config_dir, std::string_view command,
                                    std::chrono::milliseconds patience);

}  // namespace tarnwick::core

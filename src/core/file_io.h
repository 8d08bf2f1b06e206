#pragma once
// Whole-file reading with a size limit and crash-safe whole-file replacement.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::core {

/// The limit every reader of user and Steam files passes (64 MiB).
inline constexpr std::size_t kFileReadLimit = 67108864;

/// Reads a regular file of at most `limit` bytes. Errors: "<path> is not a regular file",
/// "<path> is larger than <limit> bytes", or the system's error text.
Result<std::string> read_bytes_limited(const std::string& path, std::size_t limit);

/// read_bytes_limited, then fails with "stream did not contain valid UTF-8" on invalid text.
Result<std::string> read_text_limited(const std::string& path, std::size_t limit);

/// Makes the folder `path` and its missing parents, mode 0777 before the umask. Error:
/// "mkdir <path>: <reason>".
Result<void> create_folders(const std::string& path);

/// Replaces the file at `path` with `contents` so that a crash leaves the old file or the new
/// one, never a torn one: a temporary file beside the target is written, flushed to disk,
/// given the target's permission bits (and owner, when running as root), and renamed over
/// it, then the directory is flushed too. A new file gets mode 0666 before the umask.
/// A symbolic link at `path` stays in place and the file it points to is replaced.
/// Errors are the system's error text; the temporary file never outlives a failure.
Result<void> replace_file(const std::string& path, std::string_view contents);

/// replace_file for a file whose permission bits are fixed instead of kept (a unit file, a
/// password file): the temporary file has exactly `mode`, whatever the umask, before its first
/// byte is written, so a secret in it is never open to others, and the new file belongs to
/// the writing process. A symbolic link at `path` is replaced by the file, never followed.
Result<void> replace_file_with_mode(const std::string& path, std::string_view contents,
                                    mode_t mode);

/// Removes the file at `path` and the temporary files that replacements of it, killed before
/// their rename, left beside it. For files only a lock holder writes, such as records of work
/// in progress; elsewhere a temporary file may belong to a replacement still running.
void remove_file_and_leftovers(const std::string& path);

/// Writes everything of the file system holding `path` that is still in the page cache to its
/// disk (syncfs): a copy is on its disk before anything points at it or its original goes.
Result<void> flush_file_system(const std::string& path);

}  // namespace tarnwick::core

#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/text.h"
#include "core/unique_fd.h"

namespace tarnwick::core {

namespace {

std::unexpected<Error> last_system_error() { return fail(system_error_text(errno)); }

/// Reads until end of file, but never more than `limit` + 1 bytes: one byte past the limit is
/// enough to tell an oversized file without reading all of it. A file of `expected_size`
/// bytes (its size when opened) is read in one call: a read that stops short exactly there has
/// reached the end, so no second call is needed to see it.
Result<std::string> read_at_most_one_past(int fd, std::size_t limit, std::size_t expected_size) {
  constexpr std::size_t kChunk = 65536;
  std::string contents;
  std::size_t wanted = std::min(expected_size, limit) + 1;
  while (contents.size() <= limit) {
    const std::size_t start = contents.size();
    contents.resize(start + std::min(wanted, limit + 1 - start));
    const ssize_t got = ::read(fd, contents.data() + start, contents.size() - start);
    if (got < 0) {
      contents.resize(start);
      if (errno == EINTR) continue;
      return last_system_error();
    }
    const std::size_t asked = contents.size() - start;
    contents.resize(start + static_cast<std::size_t>(got));
    if (got == 0 || (contents.size() == expected_size && static_cast<std::size_t>(got) < asked)) {
      break;
    }
    wanted = kChunk;
  }
  return contents;
}

Result<void> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

struct TempFile {
  UniqueFd fd;
  std::string path;
};

/// Creates ".<name>.tmp.<pid>.<n>" in `directory` with O_EXCL, so it can never open a file
/// that someone else (or a crashed earlier run) left there. The umask narrows `mode`.
Result<TempFile> create_temp_beside(const std::filesystem::path& directory, const std::string& name,
                                    mode_t mode) {
  constexpr int kAttempts = 100;
  const std::string prefix = "." + name + ".tmp." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = (directory / (prefix + std::to_string(attempt))).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile{UniqueFd(fd), std::move(path)};
    if (errno != EEXIST) return last_system_error();
  }
  return fail(system_error_text(EEXIST));
}

/// Gives the new file the existing target's owner (root only; others cannot chown) and
/// permission bits. Owner first, because chown clears the set-user-ID and set-group-ID bits.
Result<void> copy_owner_and_mode(int fd, const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    if (errno == ENOENT) return {};  // a new file keeps the mode the umask gave it
    return last_system_error();
  }
  if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    return last_system_error();
  }
  if (::fchmod(fd, existing.st_mode & 07777) != 0) return last_system_error();
  return {};
}

/// Owner and mode go before fsync so that the flush makes them durable along with the data.
/// A fixed mode is set before the first byte, so the contents are never open to more eyes.
Result<void> fill_temp(int fd, std::string_view contents, const std::string& target,
                       std::optional<mode_t> fixed_mode) {
  if (fixed_mode && ::fchmod(fd, *fixed_mode) != 0) return last_system_error();
  TRY(write_all(fd, contents));
  if (!fixed_mode) TRY(copy_owner_and_mode(fd, target));
  if (::fsync(fd) != 0) return last_system_error();
  return {};
}

/// Makes the rename itself durable: without it a crash may bring back the old directory entry.
Result<void> sync_directory(const std::filesystem::path& directory) {
  const UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open() || ::fsync(fd.get()) != 0) return last_system_error();
  return {};
}

/// The file a symbolic link points to; the path itself when it is no link or a dangling one.
std::string resolve_link(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

/// The one routine behind replace_file and replace_file_with_mode: with a fixed mode the new
/// file gets exactly that mode and the writer's owner, else the target's mode and owner.
Result<void> replace(const std::string& named_path, std::string_view contents,
                     std::optional<mode_t> fixed_mode) {
  // A symbolic link (a managed dotfile, say) stays a link: the file it points to is replaced.
  // Not so for a file of fixed mode: a masked unit links to /dev/null, which must never be
  // renamed over, so such a link is replaced by the file itself.
  const std::string path = fixed_mode ? named_path : resolve_link(named_path);
  const std::filesystem::path target(path);
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  TempFile temp =
      TRY(create_temp_beside(directory, target.filename().string(), fixed_mode.value_or(0666)));

  auto filled = fill_temp(temp.fd.get(), contents, path, fixed_mode);
  temp.fd.reset();
  if (filled && ::rename(temp.path.c_str(), path.c_str()) != 0) filled = last_system_error();
  if (!filled) {
    ::unlink(temp.path.c_str());
    return filled;
  }
  return sync_directory(directory);
}

}  // namespace

Result<std::string> read_bytes_limited(const std::string& path, std::size_t limit) {
  // O_NONBLOCK keeps open() from waiting for a writer when the path names a FIFO.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return last_system_error();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return last_system_error();
  if (!S_ISREG(status.st_mode)) return fail(path + " is not a regular file");

  auto contents = read_at_most_one_past(fd.get(), limit, static_cast<std::size_t>(status.st_size));
  if (contents && contents->size() > limit) {
    return fail(path + " is larger than " + std::to_string(limit) + " bytes");
  }
  return contents;
}

Result<std::string> read_text_limited(const std::string& path, std::size_t limit) {
  auto contents = read_bytes_limited(path, limit);
  if (contents && !is_valid_utf8(*contents)) {
    return fail("stream did not contain valid UTF-8");
  }
  return contents;
}

Result<void> create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return fail("mkdir " + path + ": " + error.message());
  return {};
}

Result<void> replace_file(const std::string& path, std::string_view contents) {
  return replace(path, contents, std::nullopt);
}

Result<void> replace_file_with_mode(const std::string& path, std::string_view contents,
                                    mode_t mode) {
  return replace(path, contents, mode);
}

void remove_file_and_leftovers(const std::string& path) {
  const std::filesystem::path file(path);
  std::error_code error;
  std::filesystem::remove(file, error);
  const std::string prefix = "." + file.filename().string() + ".tmp.";
  for (std::filesystem::directory_iterator entry(file.parent_path(), error), end;
       !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with(prefix)) {
      std::error_code ignored;
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

Result<void> flush_file_system(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open() || ::syncfs(fd.get()) != 0) return last_system_error();
  return {};
}

}  // namespace tarnwick::core

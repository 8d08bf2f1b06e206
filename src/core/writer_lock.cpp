/*
 * Takes an exclusive advisory flock on a lock file in the configuration folder, polling without
 * blocking until a deadline, and once it holds the lock writes the command and its pid into the
 * file. A later caller that gives up quotes that text in its failure message. The text only
 * informs: the lock itself is the flock on the open descriptor that WriterLock owns, and it lasts
 * as long as that descriptor.
 */
#include "core/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::core {
namespace {

// Pause between non-blocking tries; a patience of 200ms allows about four of them.
constexpr std::chrono::milliseconds kRetryInterval{50};
constexpr std::size_t kMaxDescription = 4096;
// Counted in characters of the first line: 150 'a', 100 'e' and an 'é' keep the 150 'a' and 50
// 'e'.
constexpr std::size_t kShownDescriptionCharacters = 200;

/// The first line of what the holder wrote into the lock file, cut to a length a message can
/// carry, or a stand-in when it wrote nothing readable.
std::string holder_description(int fd) {
  // pread reads from offset 0 whatever the descriptor's position is.
  std::string text(kMaxDescription, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  // A read error (-1) or an empty file leaves empty text, which falls back to "another command".
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  text = to_valid_utf8(text);
  std::string_view rest = text;
  const std::string line = trim(leading_characters(take_line(rest), kShownDescriptionCharacters));
  return line.empty() ? "another command" : line;
}

// Truncating first keeps a longer earlier text from leaving its tail behind; the write is tried
// only after the truncate succeeds, and its failure is ignored.
void describe_holder(int fd, std::string_view command) {
  const std::string text = std::string(command) + " (pid " + std::to_string(::getpid()) + ")";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

Result<WriterLock> take_writer_lock(const std::string& config_dir, std::string_view command,
                                    std::chrono::milliseconds patience) {
  const std::string path = join_path(config_dir, kWriterLockFile);
  // The folder error is returned unchanged, as "mkdir <dir>: <reason>".
  TRY(create_folders(config_dir));
  // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps the descriptor out of
  // child processes; a folder at the path also fails here.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.is_open()) {
    return fail("cannot open the lock file " + path + ": " + system_error_text(errno));
  }
  const auto give_up = std::chrono::steady_clock::now() + patience;
  // EINTR is retried like a held lock; any other error fails at once.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return fail("cannot lock " + path + ": " + system_error_text(errno));
    }
    // Checked only after a failed try, so a patience of 0ms makes exactly one try.
    if (std::chrono::steady_clock::now() >= give_up) {
      return fail("another command is changing the same files: " + holder_description(fd.get()) +
                  "; try again when it has finished");
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  // Written only while holding the lock, so no two holders overwrite each other's text.
  describe_holder(fd.get(), command);
  return WriterLock(std::move(fd));
}

}  // namespace tarnwick::core

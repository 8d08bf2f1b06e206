#include "core/program_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/environment.h"
#include "core/unique_fd.h"

namespace tarnwick::core {
namespace {

/// What exec searches when PATH is unset (glibc's confstr(_CS_PATH)).
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

struct Remembered {
  std::optional<std::string> search_path;  ///< PATH when the program was found
  std::string file;
};

std::mutex remembered_mutex;
std::map<std::string, Remembered, std::less<>> remembered;

/// 0 when `file` is a regular file we may execute (as exec judges it, by the effective ids),
/// otherwise the errno exec would give.
int runnable(const std::string& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode) || ::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) != 0) {
    return EACCES;
  }
  return 0;
}

Result<std::string> search(const std::string& program,
                           const std::optional<std::string>& search_path) {
  const std::string_view folders =
      search_path ? std::string_view(*search_path) : kDefaultSearchPath;
  int failure = ENOENT;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string_view folder = folders.substr(start, end - start);
    std::string candidate = folder.empty() ? program : std::string(folder) + "/" + program;
    const int error = runnable(candidate);
    if (error == 0) return candidate;
    // As with exec: a file that exists but may not be run is reported if nothing better turns up.
    if (error == EACCES) failure = EACCES;
    if (end == folders.size()) return fail(ErrorKind::not_runnable, system_error_text(failure));
    start = end + 1;
  }
}

}  // namespace

Result<std::string> program_path(const std::string& program) {
  if (program.empty()) return fail(ErrorKind::not_runnable, system_error_text(ENOENT));
  if (program.find('/') != std::string::npos) return program;
  const std::optional<std::string> search_path = raw_env("PATH");
  const std::lock_guard lock(remembered_mutex);
  if (auto found = remembered.find(program);
      found != remembered.end() && found->second.search_path == search_path) {
    return found->second.file;
  }
  auto file = search(program, search_path);
  if (file) remembered.insert_or_assign(program, Remembered{search_path, *file});
  return file;
}

void forget_program_path(const std::string& program) {
  const std::lock_guard lock(remembered_mutex);
  remembered.erase(program);
}

}  // namespace tarnwick::core

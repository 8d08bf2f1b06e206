#include "core/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/unique_fd.h"

namespace tarnwick::core {

Result<void> open_missing_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the ones below it are open by now.
    if (::open("/dev/null", O_RDWR) != fd) {
      return fail("cannot open /dev/null as descriptor " + std::to_string(fd) + ": " +
                  system_error_text(errno));
    }
  }
  return {};
}

}  // namespace tarnwick::core

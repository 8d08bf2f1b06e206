#include "core/unique_fd.h"

#include <unistd.h>

#include <system_error>

namespace tarnwick::core {

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) {
    // Retrying close() after EINTR could close a descriptor another thread just opened.
    ::close(fd_);
  }
  fd_ = fd;
}

std::string system_error_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace tarnwick::core

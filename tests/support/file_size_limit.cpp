/*
 * Lowers the soft RLIMIT_FSIZE of the whole process and ignores SIGXFSZ while the object lives,
 * saving both for the destructor to put back.
 */
#include "support/file_size_limit.h"

#include <csignal>
#include <stdexcept>

namespace tarnwick::testing {

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &saved_limit_) != 0) throw std::runtime_error("getrlimit failed");
  // Ignored before the limit is lowered, so no write in between can raise the signal; undone when
  // setrlimit fails.
  saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved_limit_;
  limited.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    std::signal(SIGXFSZ, saved_handler_);
    throw std::runtime_error("setrlimit failed");
  }
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
  std::signal(SIGXFSZ, saved_handler_);
}

}  // namespace tarnwick::testing

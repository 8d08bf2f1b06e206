#pragma once
// Makes writes of this process fail part way, as a full disk would, for tests of what a failed
// write leaves behind.

#include <sys/resource.h>

#include <cstddef>

namespace tarnwick::testing {

/// While it lives, no file this process writes can grow past `bytes`: a write beyond it fails
/// with EFBIG instead of raising SIGXFSZ. The previous limit and signal action come back after.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace tarnwick::testing

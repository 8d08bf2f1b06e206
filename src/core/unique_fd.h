#pragma once
// Raw descriptors and errno texts, for the modules that call the system directly.

#include <string>
#include <utility>

namespace tarnwick::core {

/// Owns a file descriptor and closes it when destroyed; shared by the modules that talk to the
/// system through raw descriptors.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool is_open() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  /// Closes the owned descriptor (if any) and takes `fd` instead.
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

/// The system's text for an errno value, e.g. "No such file or directory".
std::string system_error_text(int error_number);

}  // namespace tarnwick::core

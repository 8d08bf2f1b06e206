#include "support/stalling_share.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "core/child_spawn.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

constexpr const char* kShareType = "fuse.stalling_fs";
const fs::path kFuseConnections = "/sys/fs/fuse/connections";
constexpr auto kMountWait = std::chrono::seconds(5);

/// mountinfo writes a space, tab, newline and backslash in a path as \ and three octal digits.
std::string unescape_mountinfo(const std::string& field) {
  std::string text;
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (field[at] == '\\' && at + 3 < field.size()) {
      text += static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                (field[at + 3] - '0'));
      at += 3;
    } else {
      text += field[at];
    }
  }
  return text;
}

/// One mountinfo line: "id parent major:minor root mount-point options [tags] - type ...".
std::optional<std::pair<std::string, MountEntry>> parse_mountinfo_line(const std::string& line) {
  std::istringstream fields(line);
  std::string id, parent, device, root, mount_point, word;
  if (!(fields >> id >> parent >> device >> root >> mount_point)) return std::nullopt;
  while (fields >> word && word != "-") {
  }
  MountEntry entry;
  char colon = 0;
  std::istringstream numbers(device);
  if (!(fields >> entry.type) || !(numbers >> entry.major >> colon >> entry.minor)) {
    return std::nullopt;
  }
  return std::pair{unescape_mountinfo(mount_point), entry};
}

/// fusectl names a connection by the kernel's own device number, which keeps the minor number
/// in its low 20 bits (MINORBITS), unlike the dev_t of user space.
dev_t kernel_device_number(const MountEntry& entry) {
  return (static_cast<dev_t>(entry.major) << 20) | entry.minor;
}

/// The connections folder is where a hung FUSE mount can be aborted; it is not mounted on
/// every system.
std::expected<void, std::string> mount_fuse_connections() {
  if (const auto mounted = mount_at(kFuseConnections); mounted && mounted->type == "fusectl") {
    return {};
  }
  if (::mount("none", kFuseConnections.c_str(), "fusectl", 0, nullptr) != 0) {
    return std::unexpected("cannot mount fusectl at " + kFuseConnections.string() + ": " +
                           std::strerror(errno));
  }
  return {};
}

bool has_ended(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

std::optional<std::string> fuse_mounts_unavailable() {
  if (geteuid() != 0) return "needs root to mount a FUSE file system";
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("needs /dev/fuse: ") + std::strerror(errno);
  ::close(fd);
  return std::nullopt;
}

std::optional<MountEntry> mount_at(const fs::path& mount_point) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::optional<MountEntry> topmost;
  for (std::string line; std::getline(mountinfo, line);) {
    auto parsed = parse_mountinfo_line(line);
    if (parsed && parsed->first == mount_point.string()) topmost = parsed->second;
  }
  return topmost;
}

std::expected<StallingShare, std::string> StallingShare::mount(const fs::path& backing,
                                                               const fs::path& mount_point) {
  if (auto ready = mount_fuse_connections(); !ready) return std::unexpected(ready.error());
  std::error_code error;
  fs::create_directories(mount_point, error);
  const fs::path resolved = error ? fs::path() : fs::canonical(mount_point, error);
  if (error) return std::unexpected("cannot make " + mount_point.string() + ": " + error.message());
  StallingShare share(resolved, make_temp_dir("tarnwick-stalling-"));
  if (auto started = share.start_daemon(fs::absolute(backing)); !started) {
    return std::unexpected(started.error());
  }
  if (auto mounted = share.wait_until_mounted(); !mounted) return std::unexpected(mounted.error());
  return share;
}

StallingShare::StallingShare(fs::path mount_point, fs::path control_dir)
    : mount_point_(std::move(mount_point)), control_dir_(std::move(control_dir)) {}

StallingShare::StallingShare(StallingShare&& other) noexcept
    : mount_point_(std::move(other.mount_point_)),
      control_dir_(std::exchange(other.control_dir_, {})),
      daemon_(std::exchange(other.daemon_, -1)),
      type_(std::move(other.type_)),
      connection_(std::exchange(other.connection_, std::nullopt)) {}

StallingShare& StallingShare::operator=(StallingShare&& other) noexcept {
  if (this != &other) {
    release();
    mount_point_ = std::move(other.mount_point_);
    control_dir_ = std::exchange(other.control_dir_, {});
    daemon_ = std::exchange(other.daemon_, -1);
    type_ = std::move(other.type_);
    connection_ = std::exchange(other.connection_, std::nullopt);
  }
  return *this;
}

StallingShare::~StallingShare() { release(); }

void StallingShare::stop_answering() { stop_answering_below(""); }

// Written whole and then renamed into place: the daemon must never see an empty file (the
// whole share stopped) on its way to naming a path.
void StallingShare::stop_answering_below(const std::filesystem::path& relative) {
  const std::filesystem::path written = control_file().string() + ".new";
  {
    std::ofstream control(written);
    if (!relative.empty()) control << "/" << relative.string() << "\n";
    if (!control) throw std::runtime_error("cannot create " + written.string());
  }
  std::error_code error;
  std::filesystem::rename(written, control_file(), error);
  if (error) throw std::runtime_error("cannot create " + control_file().string());
}

// The abort comes first: it fails every request left waiting, so neither the unmount nor the
// daemon's end can wait on the share, and processes stuck on it can end.
void StallingShare::release() noexcept {
  if (control_dir_.empty()) return;
  abort_connection();
  detach_mount();
  end_daemon();
  if (auto removed = remove_tree(control_dir_); !removed) ADD_FAILURE() << removed.error();
  control_dir_.clear();
}

std::expected<void, std::string> StallingShare::start_daemon(const fs::path& backing) {
  const int log = ::open(log_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) {
    return std::unexpected("cannot create " + log_file().string() + ": " + std::strerror(errno));
  }
  const auto spawned = core::spawn_child(
      TARNWICK_STALLING_FS,
      {"stalling_fs", backing.string(), mount_point_.string(), control_file().string()},
      {.out = log, .err = log});
  ::close(log);
  if (!spawned) {
    return std::unexpected(std::string("cannot start " TARNWICK_STALLING_FS ": ") +
                           spawned.error().message());
  }
  daemon_ = *spawned;
  return {};
}

std::expected<void, std::string> StallingShare::wait_until_mounted() {
  const auto deadline = std::chrono::steady_clock::now() + kMountWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto mounted = mount_at(mount_point_); mounted && mounted->type == kShareType) {
      type_ = mounted->type;
      connection_ = kernel_device_number(*mounted);
      return {};
    }
    if (has_ended(daemon_)) {
      daemon_ = -1;
      return std::unexpected("stalling_fs ended before mounting " + mount_point_.string() + ": " +
                             daemon_log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::unexpected(mount_point_.string() +
                         " was not mounted within 5 s; stalling_fs said: " + daemon_log());
}

std::string StallingShare::daemon_log() const {
  try {
    return read_file(log_file());
  } catch (const std::exception& error) {
    return error.what();
  }
}

void StallingShare::abort_connection() const noexcept {
  if (!connection_) return;
  const fs::path abort = kFuseConnections / std::to_string(*connection_) / "abort";
  if (!(std::ofstream(abort) << 1)) ADD_FAILURE() << "cannot write " << abort;
}

// Looked up in mountinfo, not at the folder: a share that failed to start may still have
// mounted, and asking the folder itself could wait on it.
void StallingShare::detach_mount() const noexcept {
  const auto mounted = mount_at(mount_point_);
  if (!mounted || mounted->type != kShareType) return;
  // EINVAL: the daemon saw the abort and unmounted first.
  if (::umount2(mount_point_.c_str(), MNT_DETACH) != 0 && errno != EINVAL) {
    ADD_FAILURE() << "cannot detach " << mount_point_ << ": " << std::strerror(errno);
  }
}

// A daemon whose threads are parked in a stalled request never ends by itself.
void StallingShare::end_daemon() noexcept {
  if (daemon_ <= 0) return;
  ::kill(daemon_, SIGKILL);
  int status = 0;
  ::waitpid(daemon_, &status, 0);
  daemon_ = -1;
}

}  // namespace tarnwick::testing

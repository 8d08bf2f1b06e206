#pragma once
// A FUSE share that answers like the folder behind it until told to stop, and from then on
// leaves every request on it (stat, statvfs, open, readdir, access) waiting in the kernel, as
// a network share does when its server goes away. The program must not hang on such a mount.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::testing {

/// Why FUSE mounts cannot be made here (not root, no usable /dev/fuse), or nothing when they can.
std::optional<std::string> fuse_mounts_unavailable();

/// Skips the current test when FUSE mounts cannot be made. The empty branch keeps a following
/// `else` from binding to the macro's `if`.
#define TARNWICK_REQUIRE_FUSE()                                                         \
  if (const auto tarnwick_fuse_reason = ::tarnwick::testing::fuse_mounts_unavailable(); \
      !tarnwick_fuse_reason) {                                                          \
  } else                                                                                \
    GTEST_SKIP() << *tarnwick_fuse_reason

/// What /proc/self/mountinfo says of the topmost mount at a folder.
struct MountEntry {
  std::string type;  ///< "ext4", "fuse.stalling_fs", ...
  unsigned major = 0;
  unsigned minor = 0;
};

/// The topmost mount at `mount_point`, given as mountinfo spells it (absolute, no links), or
/// nothing. Reads only mountinfo, so it is safe on a share that stopped answering.
std::optional<MountEntry> mount_at(const std::filesystem::path& mount_point);

/// The share, mounted while the object lives. Move-only: the last owner unmounts it, also
/// after it stopped answering, without ever waiting on it.
class StallingShare {
 public:
  /// Mounts `backing` at `mount_point` (made when missing). Fails with the reason and what the
  /// daemon said when the mount does not show up within five seconds.
  static std::expected<StallingShare, std::string> mount(const std::filesystem::path& backing,
                                                         const std::filesystem::path& mount_point);

  StallingShare(StallingShare&& other) noexcept;
  StallingShare& operator=(StallingShare&& other) noexcept;
  StallingShare(const StallingShare&) = delete;
  StallingShare& operator=(const StallingShare&) = delete;
  ~StallingShare();

  /// Absolute and without links, as mountinfo shows it.
  const std::filesystem::path& mount_point() const { return mount_point_; }
  /// The type mountinfo shows for the share: "fuse.stalling_fs".
  const std::string& file_system_type() const { return type_; }

  /// From now on every request on the share waits forever. Throws std::runtime_error when the
  /// share cannot be told.
  void stop_answering();

  /// From now on every request on `relative` (a path inside the share) and below it waits
  /// forever, while the rest of the share answers. Throws as stop_answering does.
  void stop_answering_below(const std::filesystem::path& relative);

  /// Aborts the share's connection (every waiting request fails), detaches the mount, kills
  /// the daemon and removes its files. Nothing under the mount point is touched.
  void release() noexcept;

 private:
  StallingShare(std::filesystem::path mount_point, std::filesystem::path control_dir);
  std::expected<void, std::string> start_daemon(const std::filesystem::path& backing);
  std::expected<void, std::string> wait_until_mounted();
  std::filesystem::path control_file() const { return control_dir_ / "stop"; }
  std::filesystem::path log_file() const { return control_dir_ / "stalling_fs.log"; }
  std::string daemon_log() const;
  void abort_connection() const noexcept;
  void detach_mount() const noexcept;
  void end_daemon() noexcept;

  std::filesystem::path mount_point_;
  std::filesystem::path control_dir_;  ///< empty once moved from
  pid_t daemon_ = -1;
  std::string type_;
  /// The kernel's number of the share's connection, read from mountinfo while it answered.
  std::optional<dev_t> connection_;
};

}  // namespace tarnwick::testing

#pragma once
// A real file system on an image file (ext4, btrfs, xfs, or exFAT, NTFS and FAT32 through
// their FUSE drivers), for tests that need a separate mount of the kind games are kept on.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.h"

namespace tarnwick::testing {

/// Why loop mounts cannot be made here (not root, no loop devices), or nothing when they can.
std::optional<std::string> loop_mounts_unavailable();

/// Skips the current test when loop mounts cannot be made. The empty branch keeps a
/// following `else` from binding to the macro's `if`.
#define TARNWICK_REQUIRE_LOOP_MOUNTS()                                                  \
  if (const auto tarnwick_loop_reason = ::tarnwick::testing::loop_mounts_unavailable(); \
      !tarnwick_loop_reason) {                                                          \
  } else                                                                                \
    GTEST_SKIP() << *tarnwick_loop_reason

/// The file systems a game library may sit on. btrfs_zstd is mounted with compress=zstd, so
/// files take less room on it than their size.
enum class FileSystemKind { ext4, btrfs_zstd, xfs, exfat, ntfs, fat32 };

/// Every kind, each once.
std::span<const FileSystemKind> file_system_kinds();

/// "ext4", "btrfs_zstd", ...: usable as a test name.
std::string_view kind_name(FileSystemKind kind);

/// The smallest image, in MiB, the kind is made on with the installed tools.
std::size_t minimum_megabytes(FileSystemKind kind);

/// Why the kind cannot be made here (its mkfs or mount program is missing, or the kernel
/// does not list its driver), or nothing when it can.
std::optional<std::string> file_system_unavailable(FileSystemKind kind);

/// The processes that name `path` as a whole argument of their command line: for a FUSE
/// mount, the daemon serving it.
std::vector<pid_t> processes_naming(const std::filesystem::path& path);

/// A file system of the given kind and size, mounted at `mount_point` (made when missing)
/// while the object lives. Move-only: the last owner unmounts, waits for a FUSE daemon to
/// end, detaches a loop device it attached and removes the image.
class LoopMount {
 public:
  /// An ext4 file system; its root holds mkfs's lost+found. `mkfs_options` go to mkfs.ext4
  /// (a block size, clusters), since the same files take other room on other file systems.
  static std::expected<LoopMount, std::string> create(
      const std::filesystem::path& mount_point, std::size_t megabytes = 8,
      const std::vector<std::string>& mkfs_options = {});

  /// Fails with the failing step and the tool's own error text, or with
  /// file_system_unavailable's reason. `mkfs_options` go to the kind's mkfs before the image.
  static std::expected<LoopMount, std::string> create(
      const std::filesystem::path& mount_point, FileSystemKind kind, std::size_t megabytes,
      const std::vector<std::string>& mkfs_options = {});

  LoopMount(LoopMount&& other) noexcept;
  LoopMount& operator=(LoopMount&& other) noexcept;
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  ~LoopMount();

  const std::filesystem::path& mount_point() const { return mount_point_; }
  FileSystemKind kind() const { return kind_; }
  /// The type /proc/self/mountinfo showed for the mount: "ext4", "fuseblk", "fuse.fusefat"...
  const std::string& file_system_type() const { return file_system_type_; }

  /// Unmounts now, as a card pulled out does: the mount folder stays, empty.
  void unmount() noexcept;

  /// The sparse image file behind the file system; removed together with the mount.
  std::filesystem::path image() const { return image_dir_ / "fs.img"; }

 private:
  LoopMount(std::filesystem::path mount_point, FileSystemKind kind,
            std::filesystem::path image_dir);
  std::expected<void, std::string> make_file_system(
      std::size_t megabytes, const std::vector<std::string>& mkfs_options) const;
  std::expected<void, std::string> attach_loop_device();
  std::expected<void, std::string> mount();
  std::expected<void, std::string> watch_daemon();
  void wait_for_daemon() noexcept;
  void detach_loop_device() noexcept;
  void release() noexcept;

  std::filesystem::path mount_point_;
  FileSystemKind kind_ = FileSystemKind::ext4;
  std::filesystem::path image_dir_;  ///< empty once moved from
  std::string loop_device_;          ///< attached here, for a driver that wants a block device
  std::string file_system_type_;
  core::UniqueFd daemon_;  ///< pidfd of the FUSE daemon serving the mount
  bool mounted_ = false;
};

}  // namespace tarnwick::testing

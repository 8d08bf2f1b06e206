#pragma once
// A real ext4 file system on a loop device, for tests that need a separate mount.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

/// Why loop mounts cannot be made here (not root, no loop devices), or nothing when they can.
std::optional<std::string> loop_mounts_unavailable();

/// Skips the current test when loop mounts cannot be made. The empty branch keeps a
/// following `else` from binding to the macro's `if`.
#define TARNWICK_REQUIRE_LOOP_MOUNTS()                                                    \
  if (const auto tarnwick_loop_reason = ::tarnwick::testing::loop_mounts_unavailable(); \
      !tarnwick_loop_reason) {                                                          \
  } else                                                                                \
    GTEST_SKIP() << *tarnwick_loop_reason

/// An ext4 file system of the given size, mounted at `mount_point` (made when missing) while
/// the object lives. Its root holds mkfs's lost+found. Move-only: the last owner unmounts.
class LoopMount {
 public:
  /// Fails with the failing step and the tool's own error text. `mkfs_options` go to mkfs.ext4
  /// (a block size, clusters), since the same files take other room on other file systems.
  static std::expected<LoopMount, std::string> create(const std::filesystem::path& mount_point,
                                                      std::size_t megabytes = 8,
                                                      const std::vector<std::string>& mkfs_options = {});

  LoopMount(LoopMount&& other) noexcept;
  LoopMount& operator=(LoopMount&& other) noexcept;
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  ~LoopMount();

  const std::filesystem::path& mount_point() const { return mount_point_; }
  /// Unmounts now, as a card pulled out does: the mount folder stays, empty.
  void unmount() noexcept;

  /// The sparse image file behind the file system; removed together with the mount.
  std::filesystem::path image() const { return image_dir_ / "fs.img"; }

 private:
  LoopMount(std::filesystem::path mount_point, std::filesystem::path image_dir);
  std::expected<void, std::string> make_file_system(std::size_t megabytes,
                                                    const std::vector<std::string>& mkfs_options) const;
  std::expected<void, std::string> mount();
  void release() noexcept;

  std::filesystem::path mount_point_;
  std::filesystem::path image_dir_;  ///< empty once moved from
  bool mounted_ = false;
};

}  // namespace tarnwick::testing

#include "support/loop_mount.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_step.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {

std::optional<std::string> loop_mounts_unavailable() {
  if (geteuid() != 0) return "needs root to mount a loop device";
  if (!fs::exists("/dev/loop-control")) return "needs loop devices (/dev/loop-control is missing)";
  return std::nullopt;
}

std::expected<LoopMount, std::string> LoopMount::create(const fs::path& mount_point,
                                                        std::size_t megabytes,
                                                        const std::vector<std::string>& mkfs_options) {
  LoopMount loop(mount_point, make_temp_dir("tarnwick-loop-"));
  if (auto made = loop.make_file_system(megabytes, mkfs_options); !made) return std::unexpected(made.error());
  if (auto mounted = loop.mount(); !mounted) return std::unexpected(mounted.error());
  return loop;
}

LoopMount::LoopMount(fs::path mount_point, fs::path image_dir)
    : mount_point_(std::move(mount_point)), image_dir_(std::move(image_dir)) {}

LoopMount::LoopMount(LoopMount&& other) noexcept
    : mount_point_(std::move(other.mount_point_)),
      image_dir_(std::exchange(other.image_dir_, {})),
      mounted_(std::exchange(other.mounted_, false)) {}

LoopMount& LoopMount::operator=(LoopMount&& other) noexcept {
  if (this != &other) {
    release();
    mount_point_ = std::move(other.mount_point_);
    image_dir_ = std::exchange(other.image_dir_, {});
    mounted_ = std::exchange(other.mounted_, false);
  }
  return *this;
}

LoopMount::~LoopMount() { release(); }

// A sparse image keeps the test's disk use to what ext4 actually writes.
std::expected<void, std::string> LoopMount::make_file_system(std::size_t megabytes,
                                                             const std::vector<std::string>& mkfs_options) const {
  if (!std::ofstream(image())) return std::unexpected("cannot create " + image().string());
  std::error_code error;
  fs::resize_file(image(), megabytes * 1024 * 1024, error);
  if (error) return std::unexpected("cannot size " + image().string() + ": " + error.message());
  std::vector<std::string> argv = {"mkfs.ext4", "-q", "-F"};
  argv.insert(argv.end(), mkfs_options.begin(), mkfs_options.end());
  argv.push_back(image().string());
  return run_tool_step(argv);
}

std::expected<void, std::string> LoopMount::mount() {
  std::error_code error;
  fs::create_directories(mount_point_, error);
  if (error) {
    return std::unexpected("cannot make " + mount_point_.string() + ": " + error.message());
  }
  auto mounted = run_tool_step({"mount", "-o", "loop", image().string(), mount_point_.string()});
  mounted_ = mounted.has_value();
  return mounted;
}

// A lazy unmount still detaches a file system that something keeps busy, so no test leaves a
// mount behind; the loop device frees itself once the file system is gone.
void LoopMount::unmount() noexcept {
  if (mounted_ && !run_tool_step({"umount", mount_point_.string()})) {
    if (auto lazy = run_tool_step({"umount", "-l", mount_point_.string()}); !lazy) {
      ADD_FAILURE() << "cannot unmount " << mount_point_ << ": " << lazy.error();
    }
  }
  mounted_ = false;
}

void LoopMount::release() noexcept {
  unmount();
  if (image_dir_.empty()) return;
  if (auto removed = remove_tree(image_dir_); !removed) ADD_FAILURE() << removed.error();
  image_dir_.clear();
}

}  // namespace tarnwick::testing

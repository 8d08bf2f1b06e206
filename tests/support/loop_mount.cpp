#include "support/loop_mount.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

#include "core/mount_identity.h"
#include "core/process.h"
#include "core/program_path.h"
#include "support/temp_dir.h"
#include "support/tool_step.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

/// How one kind is made and mounted.
struct Recipe {
  FileSystemKind kind;
  std::string_view name;
  std::vector<std::string> mkfs_environment;  ///< NAME=value pairs mkfs runs with
  std::vector<std::string> mkfs;              ///< the caller's options and the image follow
  std::vector<std::string> mount;     ///< the source (image or loop device) and mount point follow
  bool needs_loop_device = false;     ///< the mount program takes a block device, not a file
  std::string_view kernel_driver;     ///< what /proc/filesystems must list
  std::size_t minimum_megabytes = 0;  ///< the smallest image it is made on
};

// mkfs.xfs refuses images under 300 MB unless it runs under the xfs test suite's variables;
// the small image spares every test writing a 64 MB log. A 109 MB btrfs image is sparse, so
// it keeps the layout real disks get instead of the mixed block groups smaller ones need.
// FAT32 below 33 MB would have too few clusters to be FAT32 for any other reader.
const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> table = {
      {.kind = FileSystemKind::ext4,
       .name = "ext4",
       .mkfs = {"mkfs.ext4", "-q", "-F"},
       .mount = {"mount", "-o", "loop"},
       .kernel_driver = "ext4",
       .minimum_megabytes = 2},
      {.kind = FileSystemKind::btrfs_zstd,
       .name = "btrfs_zstd",
       .mkfs = {"mkfs.btrfs", "-q"},
       .mount = {"mount", "-o", "loop,compress=zstd"},
       .kernel_driver = "btrfs",
       .minimum_megabytes = 109},
      {.kind = FileSystemKind::xfs,
       .name = "xfs",
       .mkfs_environment = {"TEST_DIR=/tmp", "TEST_DEV=/dev/null", "QA_CHECK_FS=1"},
       .mkfs = {"mkfs.xfs", "-q"},
       .mount = {"mount", "-o", "loop"},
       .kernel_driver = "xfs",
       .minimum_megabytes = 16},
      {.kind = FileSystemKind::exfat,
       .name = "exfat",
       .mkfs = {"mkfs.exfat"},
       .mount = {"mount.exfat-fuse"},
       .needs_loop_device = true,
       .kernel_driver = "fuseblk",
       .minimum_megabytes = 3},
      {.kind = FileSystemKind::ntfs,
       .name = "ntfs",
       .mkfs = {"mkfs.ntfs", "-F", "-Q", "-q"},
       .mount = {"ntfs-3g"},
       .kernel_driver = "fuse",
       .minimum_megabytes = 2},
      {.kind = FileSystemKind::fat32,
       .name = "fat32",
       .mkfs = {"mkfs.vfat", "-F", "32"},
       .mount = {"fusefat", "-o", "rw+"},
       .kernel_driver = "fuse",
       .minimum_megabytes = 33},
  };
  return table;
}

const Recipe& recipe_of(FileSystemKind kind) {
  return *std::ranges::find(recipes(), kind, &Recipe::kind);
}

bool served_by_daemon(const Recipe& recipe) { return recipe.kernel_driver.starts_with("fuse"); }

bool kernel_lists(std::string_view driver) {
  std::ifstream table("/proc/filesystems");
  std::string line;
  while (std::getline(table, line)) {
    if (line.substr(line.find('\t') + 1) == driver) return true;
  }
  return false;
}

// A driver built as a module is listed once loaded; mount would load it the same way, by the
// "fs-" alias every file system module carries.
bool kernel_supports(std::string_view driver) {
  if (kernel_lists(driver)) return true;
  const auto loaded = core::run_captured({"modprobe", "-q", "fs-" + std::string(driver)});
  return loaded && loaded->succeeded() && kernel_lists(driver);
}

std::vector<std::string> needed_programs(const Recipe& recipe) {
  std::vector<std::string> programs = {recipe.mkfs.front(), recipe.mount.front()};
  if (recipe.needs_loop_device) programs.push_back("losetup");
  return programs;
}

std::vector<std::string> command_line(const fs::path& process) {
  std::ifstream file(process / "cmdline", std::ios::binary);
  std::vector<std::string> argv;
  for (std::string arg; std::getline(file, arg, '\0');) argv.push_back(arg);
  return argv;
}

bool is_process_entry(const fs::directory_entry& entry) {
  const auto name = entry.path().filename().string();
  return std::ranges::all_of(name, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Long enough for a daemon to write back what it still caches; a healthy one takes a moment.
constexpr int kDaemonExitMilliseconds = 10'000;

}  // namespace

std::optional<std::string> loop_mounts_unavailable() {
  if (geteuid() != 0) return "needs root to mount a loop device";
  if (!fs::exists("/dev/loop-control")) return "needs loop devices (/dev/loop-control is missing)";
  return std::nullopt;
}

std::span<const FileSystemKind> file_system_kinds() {
  static const std::vector<FileSystemKind> kinds = [] {
    std::vector<FileSystemKind> listed;
    for (const auto& recipe : recipes()) listed.push_back(recipe.kind);
    return listed;
  }();
  return kinds;
}

std::string_view kind_name(FileSystemKind kind) { return recipe_of(kind).name; }

std::size_t minimum_megabytes(FileSystemKind kind) { return recipe_of(kind).minimum_megabytes; }

std::optional<std::string> file_system_unavailable(FileSystemKind kind) {
  const Recipe& recipe = recipe_of(kind);
  for (const auto& program : needed_programs(recipe)) {
    if (!core::program_path(program)) {
      return std::string(recipe.name) + " needs " + program + ", which is not installed";
    }
  }
  if (!kernel_supports(recipe.kernel_driver)) {
    return std::string(recipe.name) + " needs the kernel's " + std::string(recipe.kernel_driver) +
           " driver, which /proc/filesystems does not list and modprobe cannot load";
  }
  return std::nullopt;
}

std::vector<pid_t> processes_naming(const fs::path& path) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    if (!is_process_entry(entry)) continue;
    // A process that ends meanwhile reads as an empty command line.
    const auto argv = command_line(entry.path());
    if (std::ranges::find(argv, path.string()) != argv.end()) {
      found.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return found;
}

std::expected<LoopMount, std::string> LoopMount::create(
    const fs::path& mount_point, std::size_t megabytes,
    const std::vector<std::string>& mkfs_options) {
  return create(mount_point, FileSystemKind::ext4, megabytes, mkfs_options);
}

std::expected<LoopMount, std::string> LoopMount::create(
    const fs::path& mount_point, FileSystemKind kind, std::size_t megabytes,
    const std::vector<std::string>& mkfs_options) {
  if (auto reason = file_system_unavailable(kind)) return std::unexpected(*reason);
  // Each step leaves what it made to the destructor, so a failed step undoes the earlier ones.
  LoopMount loop(mount_point, kind, make_temp_dir("tarnwick-loop-"));
  if (auto made = loop.make_file_system(megabytes, mkfs_options); !made)
    return std::unexpected(made.error());
  if (auto attached = loop.attach_loop_device(); !attached)
    return std::unexpected(attached.error());
  if (auto mounted = loop.mount(); !mounted) return std::unexpected(mounted.error());
  if (auto watched = loop.watch_daemon(); !watched) return std::unexpected(watched.error());
  return loop;
}

LoopMount::LoopMount(fs::path mount_point, FileSystemKind kind, fs::path image_dir)
    : mount_point_(std::move(mount_point)), kind_(kind), image_dir_(std::move(image_dir)) {}

LoopMount::LoopMount(LoopMount&& other) noexcept { *this = std::move(other); }

LoopMount& LoopMount::operator=(LoopMount&& other) noexcept {
  if (this != &other) {
    release();
    mount_point_ = std::move(other.mount_point_);
    kind_ = other.kind_;
    image_dir_ = std::exchange(other.image_dir_, {});
    loop_device_ = std::exchange(other.loop_device_, {});
    file_system_type_ = std::move(other.file_system_type_);
    daemon_ = std::move(other.daemon_);
    mounted_ = std::exchange(other.mounted_, false);
  }
  return *this;
}

LoopMount::~LoopMount() { release(); }

// A sparse image keeps the test's disk use to what mkfs and the test actually write.
std::expected<void, std::string> LoopMount::make_file_system(
    std::size_t megabytes, const std::vector<std::string>& mkfs_options) const {
  if (!std::ofstream(image())) return std::unexpected("cannot create " + image().string());
  std::error_code error;
  fs::resize_file(image(), megabytes * 1024 * 1024, error);
  if (error) return std::unexpected("cannot size " + image().string() + ": " + error.message());
  const Recipe& recipe = recipe_of(kind_);
  std::vector<std::string> argv;
  if (!recipe.mkfs_environment.empty()) {
    argv.push_back("env");
    argv.insert(argv.end(), recipe.mkfs_environment.begin(), recipe.mkfs_environment.end());
  }
  argv.insert(argv.end(), recipe.mkfs.begin(), recipe.mkfs.end());
  argv.insert(argv.end(), mkfs_options.begin(), mkfs_options.end());
  argv.push_back(image().string());
  return run_tool_step(argv);
}

std::expected<void, std::string> LoopMount::attach_loop_device() {
  if (!recipe_of(kind_).needs_loop_device) return {};
  const auto attached = core::run_captured({"losetup", "--find", "--show", image().string()});
  if (!attached || !attached->succeeded()) {
    return std::unexpected("cannot attach " + image().string() + " to a loop device: " +
                           (attached ? attached->err : attached.error().message()));
  }
  loop_device_ = attached->out.substr(0, attached->out.find('\n'));
  return {};
}

std::expected<void, std::string> LoopMount::mount() {
  std::error_code error;
  fs::create_directories(mount_point_, error);
  if (error) {
    return std::unexpected("cannot make " + mount_point_.string() + ": " + error.message());
  }
  std::vector<std::string> argv = recipe_of(kind_).mount;
  argv.push_back(loop_device_.empty() ? image().string() : loop_device_);
  argv.push_back(mount_point_.string());
  if (auto mounted = run_tool_step(argv); !mounted) return mounted;
  mounted_ = true;
  auto type = core::file_system_type(mount_point_.string());
  if (!type)
    return std::unexpected("cannot find " + mount_point_.string() + " in /proc/self/mountinfo");
  file_system_type_ = std::move(*type);
  return {};
}

// The daemon is held by a pidfd, so waiting for it cannot mistake a later process that got its
// number for it. glibc 2.36 declares pidfd_open without C linkage, hence the raw system call.
std::expected<void, std::string> LoopMount::watch_daemon() {
  if (!served_by_daemon(recipe_of(kind_))) return {};
  const auto daemons = processes_naming(mount_point_);
  if (daemons.size() != 1) {
    return std::unexpected("expected one FUSE daemon serving " + mount_point_.string() +
                           ", found " + std::to_string(daemons.size()));
  }
  daemon_.reset(static_cast<int>(::syscall(SYS_pidfd_open, daemons.front(), 0)));
  if (!daemon_.is_open()) {
    return std::unexpected("cannot watch the FUSE daemon " + std::to_string(daemons.front()) +
                           ": " + core::system_error_text(errno));
  }
  return {};
}

// A FUSE daemon still writes the image back after the unmount returns; the image and its loop
// device may only go once it has ended.
void LoopMount::wait_for_daemon() noexcept {
  if (!daemon_.is_open()) return;
  pollfd ended{.fd = daemon_.get(), .events = POLLIN};
  if (::poll(&ended, 1, kDaemonExitMilliseconds) != 1) {
    ADD_FAILURE() << "the FUSE daemon serving " << mount_point_ << " is still running";
  }
  daemon_.reset();
}

void LoopMount::detach_loop_device() noexcept {
  if (loop_device_.empty()) return;
  if (auto detached = run_tool_step({"losetup", "--detach", loop_device_}); !detached) {
    ADD_FAILURE() << detached.error();
  }
  loop_device_.clear();
}

// A lazy unmount still detaches a file system that something keeps busy, so no test leaves a
// mount behind; a loop device that mount attached frees itself once the file system is gone.
void LoopMount::unmount() noexcept {
  if (mounted_ && !run_tool_step({"umount", mount_point_.string()})) {
    if (auto lazy = run_tool_step({"umount", "-l", mount_point_.string()}); !lazy) {
      ADD_FAILURE() << "cannot unmount " << mount_point_ << ": " << lazy.error();
    }
  }
  mounted_ = false;
  wait_for_daemon();
  detach_loop_device();
}

void LoopMount::release() noexcept {
  unmount();
  if (image_dir_.empty()) return;
  if (auto removed = remove_tree(image_dir_); !removed) ADD_FAILURE() << removed.error();
  image_dir_.clear();
}

}  // namespace tarnwick::testing

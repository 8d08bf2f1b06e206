#include "migration/target_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "core/remove_tree.h"
#include "core/unique_fd.h"
#include "migration/work_folders.h"

namespace tarnwick::migration {
namespace {

constexpr mode_t kOddMode = 0751;  // no system's default, so a mode that sticks shows
constexpr time_t kOddSecond = 1'000'000'001;

mode_t mode_of(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

core::UniqueFd new_file(const std::string& path) {
  return core::UniqueFd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
}

bool create_file(const std::string& path) { return new_file(path).is_open(); }

bool truncates_to_own_size(const std::string& path) {
  core::UniqueFd file = new_file(path);
  return file.is_open() && ::write(file.get(), "x", 1) == 1 && ::ftruncate(file.get(), 1) == 0;
}

/// The name was taken as given: some drivers accept a name and store another.
bool holds_name(const std::string& path) {
  struct stat info {};
  return create_file(path) && ::lstat(path.c_str(), &info) == 0;
}

bool keeps_time(const std::string& file) {
  const struct timespec times[2] = {{.tv_sec = kOddSecond, .tv_nsec = 0},
                                    {.tv_sec = kOddSecond, .tv_nsec = 0}};
  struct stat info {};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0 || ::stat(file.c_str(), &info) != 0) {
    return true;  // untried: rsync's usual comparison stands
  }
  return info.st_mtim.tv_sec == kOddSecond;
}

TargetTraits traits_in(const std::string& probe) {
  TargetTraits traits;
  const std::string file = core::join_path(probe, "mode");
  const std::string folder = core::join_path(probe, "folder");
  if (!create_file(file) || ::mkdir(folder.c_str(), 0755) != 0) return traits;
  (void)::chmod(file.c_str(), kOddMode);
  traits.keeps_permissions = mode_of(file) == kOddMode;
  if (!traits.keeps_permissions) {
    traits.file_mode = mode_of(file);
    traits.folder_mode = mode_of(folder);
  }
  traits.two_second_times = !keeps_time(file);
  traits.writes_in_place = truncates_to_own_size(core::join_path(probe, "in-place"));
  return traits;
}

/// A file one byte past FAT's limit, made sparse where the file system can.
bool holds_large_file(const std::string& path) {
  core::UniqueFd file = new_file(path);
  if (!file.is_open()) return false;
  if (::ftruncate(file.get(), static_cast<off_t>(kLargestFatFile + 1)) == 0) return true;
  return errno == ENOSPC || errno == EDQUOT;
}

std::optional<TargetShortcoming> shortcoming_in(const std::string& probe,
                                                const FolderNeeds& needs) {
  if (needs.first_link && ::symlink("target", core::join_path(probe, "link").c_str()) != 0) {
    return TargetShortcoming{"symbolic links", *needs.first_link};
  }
  for (const auto& [character, first_path] : needs.first_name_with) {
    if (!holds_name(core::join_path(probe, std::string("name") + character))) {
      return TargetShortcoming{std::string("names with '") + character + "'", first_path};
    }
  }
  if (needs.first_large_file && !holds_large_file(core::join_path(probe, "large"))) {
    return TargetShortcoming{"files larger than 4 GiB", *needs.first_large_file};
  }
  return std::nullopt;
}

}  // namespace

TargetProbe probe_target(const std::string& root, const FolderNeeds& needs) {
  const std::string probe = probe_folder(root);
  if (core::path_exists(probe)) (void)core::remove_tree(probe);
  make_work_folder(root);
  if (::mkdir(probe.c_str(), 0755) != 0) return {};
  TargetProbe result{.traits = traits_in(probe), .shortcoming = shortcoming_in(probe, needs)};
  (void)core::remove_tree(probe);
  return result;
}

}  // namespace tarnwick::migration

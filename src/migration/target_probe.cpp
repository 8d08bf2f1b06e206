/*
 * Finds what a move's target file system can hold by trying it in a throwaway probe folder inside
 * the work folder, reaching each entry by name relative to that folder's descriptor. probe_target
 * first deletes any probe folder a killed run left, then opens a fresh one. traits_in tries modes,
 * times and in-place truncation, and shortcoming_in tries links, each needed name character and
 * files over 4 GiB. The folder is deleted again at the end. The entries have fixed names, and
 * new_file refuses a name that already exists, so the tries hold only in an empty folder.
 */
#include "migration/target_probe.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/mount_table.h"
#include "core/paths.h"
#include "core/remove_tree.h"
#include "core/unique_fd.h"
#include "migration/work_folders.h"

namespace tarnwick::migration {
namespace {

constexpr mode_t kOddMode = 0751;  // no system's default, so a mode that sticks shows
// An odd second: a file system that keeps times to 2 seconds must store it as an even one, so
// reading it back unchanged shows full seconds are kept.
constexpr time_t kOddSecond = 1'000'000'001;
/// The types of the FAT file systems, which cannot hold a file over 4 GiB.
constexpr std::array<std::string_view, 5> kFatTypes = {"vfat", "msdos", "umsdos", "fat",
                                                       "fuse.fusefat"};

/// The probe folder, where every entry is reached by name relative to its descriptor.
class Probe {
 public:
  explicit Probe(int folder) : folder_(folder) {}

  // Only the permission bits, or 0 when the entry cannot be stat'ed, which never equals kOddMode.
  mode_t mode_of(const char* name) const {
    struct stat info {};
    return ::fstatat(folder_, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_mode & 07777 : 0;
  }

  // O_EXCL fails on a name already there instead of reusing that file; the descriptor closes with
  // the returned UniqueFd.
  core::UniqueFd new_file(const char* name) const {
    return core::UniqueFd(
        ::openat(folder_, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644));
  }

  bool create_file(const char* name) const { return new_file(name).is_open(); }

  bool make_folder(const char* name) const { return ::mkdirat(folder_, name, 0755) == 0; }

  // Writes one byte, then truncates the file to that same single byte.
  bool truncates_to_own_size(const char* name) const {
    core::UniqueFd file = new_file(name);
    return file.is_open() && ::write(file.get(), "x", 1) == 1 && ::ftruncate(file.get(), 1) == 0;
  }

  /// The name was taken as given: some drivers accept a name and store another.
  bool holds_name(const std::string& name) const {
    struct stat info {};
    // Both the create and a lookup by the same name must succeed; a driver that stored another
    // name fails the lookup.
    return create_file(name.c_str()) &&
           ::fstatat(folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // Sets access and modification time to kOddSecond, then reads the modification time back.
  bool keeps_time(const char* name) const {
    const struct timespec times[2] = {{.tv_sec = kOddSecond, .tv_nsec = 0},
                                      {.tv_sec = kOddSecond, .tv_nsec = 0}};
    struct stat info {};
    if (::utimensat(folder_, name, times, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(folder_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return true;  // untried: rsync's usual comparison stands
    }
    return info.st_mtim.tv_sec == kOddSecond;
  }

  // The link's target need not exist; this fails when "link" is already there.
  bool holds_link() const { return ::symlinkat("target", folder_, "link") == 0; }

  /// Known from the file system's type, not tried: a file past 4 GiB cannot be sparse on exFAT,
  /// and trying would write all of it to the card.
  bool holds_files_over_4_gib() const {
    struct statfs figures {};
    // The kernel's FAT drivers report this magic; FUSE-backed ones do not, so the folder's mount
    // id is looked up in the mount table next.
    if (::fstatfs(folder_, &figures) == 0 && figures.f_type == MSDOS_SUPER_MAGIC) return false;
    struct statx mount {};
    if (::statx(folder_, "", AT_EMPTY_PATH, STATX_MNT_ID, &mount) != 0 ||
        !(mount.stx_mask & STATX_MNT_ID)) {
      // A kernel that reports no mount id leaves the type unknown, and the target is taken to hold
      // large files.
      return true;
    }
    const std::vector<core::MountEntry> table = core::read_mount_table();
    auto entry = std::ranges::find(table, mount.stx_mnt_id, &core::MountEntry::id);
    // A mount id missing from the table counts as able; otherwise only a type listed in kFatTypes,
    // such as fuse.fusefat, counts as unable.
    return entry == table.end() || std::ranges::find(kFatTypes, entry->type) == kFatTypes.end();
  }

 private:
  int folder_;
};

// Tries on entries "mode" and "folder"; when either cannot be made, every trait keeps its default.
TargetTraits traits_in(const Probe& probe) {
  TargetTraits traits;
  core::UniqueFd file = probe.new_file("mode");
  if (!file.is_open() || !probe.make_folder("folder")) return traits;
  (void)::fchmod(file.get(), kOddMode);
  traits.keeps_permissions = probe.mode_of("mode") == kOddMode;
  // Only when the chmod does not stick are the shown modes recorded; otherwise both stay 0.
  if (!traits.keeps_permissions) {
    traits.file_mode = probe.mode_of("mode");
    traits.folder_mode = probe.mode_of("folder");
  }
  traits.two_second_times = !probe.keeps_time("mode");
  traits.writes_in_place = probe.truncates_to_own_size("in-place");
  return traits;
}

// Checks links, then each character in the order of needs.first_name_with, then large files, and
// returns only the first lack found, with the first path that needs it.
std::optional<TargetShortcoming> shortcoming_in(const Probe& probe, const FolderNeeds& needs) {
  if (needs.first_link && !probe.holds_link()) {
    return TargetShortcoming{"symbolic links", *needs.first_link};
  }
  for (const auto& [character, first_path] : needs.first_name_with) {
    // For ':' this tries a file named "name:".
    if (!probe.holds_name(std::string("name") + character)) {
      return TargetShortcoming{std::string("names with '") + character + "'", first_path};
    }
  }
  if (needs.first_large_file && !probe.holds_files_over_4_gib()) {
    return TargetShortcoming{"files larger than 4 GiB", *needs.first_large_file};
  }
  return std::nullopt;
}

}  // namespace

TargetProbe probe_target(const OpenFolder& work, const FolderNeeds& needs) {
  const std::string left_over = core::join_path(work.path(), "probe");
  // With a killed probe's entries still there, O_EXCL, mkdirat and symlinkat would fail and report
  // traits the target has as missing.
  if (core::path_exists(left_over)) (void)core::remove_tree(left_over);
  auto probe = open_subfolder(work, "probe");
  // No probe folder: default traits and no shortcoming.
  if (!probe) return {};
  const Probe in(probe->fd());
  // Braced initialisers are evaluated in order, so traits_in is done before shortcoming_in adds
  // its entries.
  TargetProbe result{.traits = traits_in(in), .shortcoming = shortcoming_in(in, needs)};
  (void)core::remove_tree(left_over);
  return result;
}

}  // namespace tarnwick::migration

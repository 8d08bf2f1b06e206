/*
 * Gathers into one set the mount points declared to last: the second field of each fstab line, and
 * each Where= line of the .mount and .automount units in one folder. Each target is stored without
 * trailing slashes both as written and, when normalize_path gives one, in canonical form, so a
 * lookup matches either spelling. Unreadable files and a missing unit folder add nothing.
 */
#include "storage/permanent_mounts.h"

#include <filesystem>
#include <sstream>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/regex.h"
#include "core/text.h"

namespace tarnwick::storage {
namespace {

void add_target(std::set<std::string>& targets, const std::string& mount_point) {
  targets.insert(core::strip_trailing_slashes(mount_point));
  // The canonical spelling is added too, so a mount point reached through a link still matches.
  if (auto canonical = core::normalize_path(mount_point)) {
    targets.insert(core::strip_trailing_slashes(*canonical));
  }
}

void add_fstab_targets(std::set<std::string>& targets, const std::string& fstab_path) {
  auto text = core::read_text_limited(fstab_path, core::kFileReadLimit);
  if (!text) return;
  for (const FstabEntry& entry : fstab_entries(*text)) add_target(targets, entry.target);
}

bool is_mount_unit(const std::filesystem::path& path) {
  return path.extension() == ".mount" || path.extension() == ".automount";
}

void add_unit_targets(std::set<std::string>& targets, const std::string& unit_dir) {
  static const core::Regex kWhereLine("(?m)^Where=(.+)$");
  if (!core::is_existing_dir(unit_dir)) return;
  std::error_code error;
  // The error_code forms of the iterator end the loop on a listing error instead of throwing.
  for (std::filesystem::directory_iterator entry(unit_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!is_mount_unit(entry->path())) continue;
    auto text = core::read_text_limited(entry->path().string(), core::kFileReadLimit);
    if (!text) continue;
    // (?m) makes ^ and $ match at each line, so every Where= line of a unit is taken.
    for (const auto& match : kWhereLine.find_all(*text)) {
      add_target(targets, core::trim(*match.groups[0]));
    }
  }
}

}  // namespace

std::vector<FstabEntry> fstab_entries(std::string_view text) {
  std::vector<FstabEntry> entries;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::string trimmed = core::trim(line);
    // Only a "#" at the start of the trimmed line marks a comment, so one later in a line stays
    // within its fields.
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    auto fields = core::split_whitespace(trimmed);
    // Example: "UUID=1 /mnt/x ext4 defaults" gives source "UUID=1" and target "/mnt/x", and the
    // other fields are ignored.
    if (fields.size() >= 2) entries.push_back({std::string(fields[0]), std::string(fields[1])});
  }
  return entries;
}

std::set<std::string> permanent_mount_targets(const std::string& fstab_path,
                                              const std::string& unit_dir) {
  std::set<std::string> targets;
  add_fstab_targets(targets, fstab_path);
  add_unit_targets(targets, unit_dir);
  return targets;
}

bool is_permanent_mount_point(const core::DeadMounts& dead, const std::string& mount_point,
                              const std::set<std::string>& targets) {
  if (targets.contains(core::strip_trailing_slashes(mount_point))) return true;
  // The path is normalized only when the written form misses, and dead is passed along for that
  // step.
  auto canonical = core::normalize_path(dead, mount_point);
  return canonical && targets.contains(core::strip_trailing_slashes(*canonical));
}

}  // namespace tarnwick::storage

#include "mounts/fstab_update.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/paths.h"
#include "mounts/unit_texts.h"
#include "storage/permanent_mounts.h"

namespace tarnwick::mounts {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Whether an fstab source names the disk by its UUID, in either letter case.
bool names_disk(std::string_view source, std::string_view uuid) {
  constexpr std::string_view kTag = "UUID=";
  if (!source.starts_with(kTag)) return false;
  source.remove_prefix(kTag.size());
  return std::ranges::equal(source, uuid, {}, ascii_lower, ascii_lower);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> fstab_with_disk(std::string_view text,
                                                                       std::string_view fstab_path,
                                                                       const FstabDisk& disk) {
  for (const storage::FstabEntry& entry : storage::fstab_entries(text)) {
    if (core::strip_trailing_slashes(entry.target) != disk.where) continue;
    if (names_disk(entry.source, disk.uuid)) return std::nullopt;
    return std::unexpected(std::string(fstab_path) + " already mounts " + std::string(disk.where) +
                           " from " + entry.source);
  }
  std::string updated(text);
  if (!updated.empty() && !updated.ends_with('\n')) updated.push_back('\n');
  updated.append(fstab_line(disk.uuid, disk.where, disk.fstype)).push_back('\n');
  return updated;
}

std::expected<void, std::string> add_fstab_line(const std::string& fstab_path,
                                                const FstabDisk& disk) {
  auto text = core::read_text_limited(fstab_path, core::kFileReadLimit);
  if (!text) return std::unexpected("read " + fstab_path + ": " + text.error());
  auto updated = fstab_with_disk(*text, fstab_path, disk);
  if (!updated) return std::unexpected(updated.error());
  if (!*updated) return {};
  if (auto written = core::replace_file(fstab_path, **updated); !written) {
    return std::unexpected("write " + fstab_path + ": " + written.error());
  }
  return {};
}

}  // namespace tarnwick::mounts

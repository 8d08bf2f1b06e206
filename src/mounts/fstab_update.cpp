#include "mounts/fstab_update.h"

#include "core/file_io.h"
#include "mounts/existing_mounts.h"
#include "mounts/unit_texts.h"

namespace tarnwick::mounts {

std::expected<std::optional<std::string>, std::string> fstab_with_disk(std::string_view text,
                                                                       std::string_view fstab_path,
                                                                       const FstabDisk& disk) {
  const WantedMount wanted{.kind = MountKind::disk, .source = disk.uuid, .where = disk.where};
  auto mounted = fstab_mounts(text, fstab_path, wanted);
  if (!mounted) return std::unexpected(mounted.error());
  if (*mounted) return std::nullopt;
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

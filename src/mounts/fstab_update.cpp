/*
 * Appends a plain disk's line to the fstab table unless a line already mounts it there, refusing a
 * mount point that another source holds. add_fstab_line reads the table, fstab_with_disk works out
 * the new text, and the file is replaced only when there is new text, so a repeated request leaves
 * the table untouched.
 */
#include "mounts/fstab_update.h"

#include "core/file_io.h"
#include "mounts/existing_mounts.h"
#include "mounts/unit_texts.h"

namespace tarnwick::mounts {

core::Result<std::optional<std::string>> fstab_with_disk(std::string_view text,
                                                         std::string_view fstab_path,
                                                         const FstabDisk& disk) {
  const WantedMount wanted{.kind = MountKind::disk, .source = disk.uuid, .where = disk.where};
  // A line already mounting this disk gives no new text; a line with another source fails through
  // TRY.
  if (TRY(fstab_mounts(text, fstab_path, wanted))) return std::nullopt;
  std::string updated(text);
  // An empty table gets no leading newline, so the result is just the new line.
  if (!updated.empty() && !updated.ends_with('\n')) updated.push_back('\n');
  updated.append(fstab_line(disk.uuid, disk.where, disk.fstype)).push_back('\n');
  return updated;
}

core::Result<void> add_fstab_line(const std::string& fstab_path, const FstabDisk& disk) {
  auto text = core::read_text_limited(fstab_path, core::kFileReadLimit);
  if (!text) return std::unexpected(text.error().prefixed("read " + fstab_path + ": "));
  const std::optional<std::string> updated = TRY(fstab_with_disk(*text, fstab_path, disk));
  // Nothing is written when the line is already there.
  if (!updated) return {};
  if (auto written = core::replace_file(fstab_path, *updated); !written) {
    return std::unexpected(written.error().prefixed("write " + fstab_path + ": "));
  }
  return {};
}

}  // namespace tarnwick::mounts

/*
 * Decides whether the fstab table or a mount unit already defines the requested mount point with
 * some other source. check_existing_mounts reads each file only if an entry of that name exists,
 * hands the fstab text to fstab_mounts and the unit text to check_mount_unit, and both compare a
 * found source through is_wanted_source. The fstab is checked first, and its result only matters
 * when it is an error, so a unit that conflicts is still refused after a matching fstab line.
 */
#include "mounts/existing_mounts.h"

#include <algorithm>
#include <optional>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/text.h"
#include "storage/permanent_mounts.h"

namespace tarnwick::mounts {
namespace {

// ASCII-only folding, so the locale plays no part; digits and dashes pass unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool names_disk(std::string_view source, std::string_view uuid) {
  // A source that starts with neither tag is never this disk, so "PARTUUID=<uuid>" and a bare UUID
  // both fail.
  for (std::string_view tag : {"UUID=", "/dev/disk/by-uuid/"}) {
    if (!source.starts_with(tag)) continue;
    // The text after the tag must match the whole UUID, case folded on both sides; one extra
    // trailing digit already makes the lengths differ.
    return std::ranges::equal(source.substr(tag.size()), uuid, {}, ascii_lower, ascii_lower);
  }
  return false;
}

std::string already_mounts(std::string_view file, std::string_view where, std::string_view source) {
  return std::string(file) + " already mounts " + std::string(where) + " from " +
         std::string(source);
}

/// The value of the unit's last What=; empty when it has none.
std::string last_what(std::string_view text) {
  std::string what;
  // Every line is scanned with no regard to sections, and each later What= overwrites the one
  // before; lines without '=' are skipped.
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view line = core::take_line(rest);
    const auto equals = line.find('=');
    // A comment such as "# What=x" has the key "# What" after trimming, so it never counts.
    if (equals != std::string_view::npos && core::trim(line.substr(0, equals)) == "What") {
      // An empty value resets the result, so a unit whose last assignment is "What=" counts as
      // naming no source.
      what = core::trim(line.substr(equals + 1));
    }
  }
  return what;
}

/// The file's bytes, or nothing when there is no entry of that name.
core::Result<std::optional<std::string>> read_if_there(const std::string& path) {
  // Only a missing entry counts as no file; one that exists but cannot be read, such as a link to
  // /dev/null or a dangling link, becomes an error below.
  if (!core::entry_exists(path)) return std::nullopt;
  auto text = core::read_bytes_limited(path, core::kFileReadLimit);
  if (!text) return std::unexpected(text.error().prefixed("read " + path + ": "));
  return std::move(*text);
}

}  // namespace

bool is_wanted_source(std::string_view source, const WantedMount& wanted) {
  // Shares are compared exactly, so "NAS:/export" is not "nas:/export".
  if (wanted.kind == MountKind::disk) return names_disk(source, wanted.source);
  return source == wanted.source;
}

core::Result<bool> fstab_mounts(std::string_view text, std::string_view fstab_path,
                                const WantedMount& wanted) {
  for (const storage::FstabEntry& entry : storage::fstab_entries(text)) {
    // Trailing slashes are stripped from the entry's target only, so "/mnt/data/" matches a wanted
    // "/mnt/data".
    if (core::strip_trailing_slashes(entry.target) != wanted.where) continue;
    if (is_wanted_source(entry.source, wanted)) return true;
    // The first entry for the mount point decides; later entries for it are never looked at.
    return core::fail(already_mounts(fstab_path, wanted.where, entry.source));
  }
  return false;
}

core::Result<void> check_mount_unit(std::string_view text, std::string_view unit_path,
                                    const WantedMount& wanted) {
  const std::string what = last_what(text);
  // A unit without a source cannot mount anything: nothing of anyone's is lost by replacing it.
  if (what.empty() || is_wanted_source(what, wanted)) return {};
  return core::fail(already_mounts(unit_path, wanted.where, what));
}

core::Result<void> check_existing_mounts(const std::string& fstab_path,
                                         const std::string& mount_unit_path,
                                         const WantedMount& wanted) {
  const std::optional<std::string> fstab = TRY(read_if_there(fstab_path));
  // The returned bool is dropped: true and false both go on to the unit check, and only an error
  // stops here.
  if (fstab) TRY(fstab_mounts(*fstab, fstab_path, wanted));
  const std::optional<std::string> unit = TRY(read_if_there(mount_unit_path));
  if (unit) return check_mount_unit(*unit, mount_unit_path, wanted);
  return {};
}

}  // namespace tarnwick::mounts

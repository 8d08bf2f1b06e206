/*
 * Sorts a mount into a storage kind and display label from its target, file system type and
 * source. It also derives the folder offered as a game root on that mount and turns text into
 * lowercase underscore-separated slugs.
 */
#include "storage/mount_classification.h"

#include <array>
#include <cctype>

#include "core/paths.h"
#include "core/text.h"
#include "storage/mounted_filesystems.h"

namespace tarnwick::storage {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string mount_point_name(std::string_view target) {
  std::string trimmed = core::strip_trailing_slashes(target);
  std::size_t slash = trimmed.find_last_of('/');
  std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  // Falls back to the whole target when the last component is empty, "." or "..", or is not valid
  // UTF-8.
  if (last.empty() || last == "." || last == ".." || !core::is_valid_utf8(last)) {
    return std::string(target);
  }
  return last;
}

std::optional<MountClass> classify_mount(std::string_view target, std::string_view fstype,
                                         std::string_view source) {
  // Network types and sources are tried before target paths, so a share mounted at /mnt/sd is smb.
  // The sd and ssd tests use the lowercased target, so "/run/media/deck/SD" is an SD Card, not
  // Media. The media and mnt prefixes compare case-sensitively.
  if (is_pseudo_filesystem(fstype)) return std::nullopt;
  const std::string type = core::to_lower(fstype);
  const std::string lower_source = core::to_lower(source);
  const std::string lower_target = core::to_lower(target);
  const std::string name = mount_point_name(target);
  if (type.starts_with("nfs")) return MountClass{"nfs", "NFS: " + name};
  if (contains(type, "cifs") || type == "smb3" || type == "smb")
    return MountClass{"smb", "SMB: " + name};
  if (lower_source.starts_with("//")) return MountClass{"smb", "SMB: " + name};
  if (contains(lower_target, "/mnt/sd") || lower_target.ends_with("/sd"))
    return MountClass{"sd", "SD Card"};
  if (contains(lower_target, "ssd")) return MountClass{"ssd", "External SSD"};
  if (target.starts_with("/run/media") || target.starts_with("/media")) {
    return MountClass{"usb", "Media: " + name};
  }
  if (target.starts_with("/mnt") || target.starts_with("/var/mnt")) return MountClass{"disk", name};
  return std::nullopt;
}

std::string suggested_game_root(const core::DeadMounts& dead, std::string_view target,
                                std::optional<std::string_view> kind) {
  static constexpr std::array<std::string_view, 5> kGameDataKinds = {"ssd", "sd", "nfs", "smb",
                                                                     "nas"};
  std::string game_data = core::join_path(target, "_GameData");
  bool wants_game_data = kind && std::ranges::find(kGameDataKinds, *kind) != kGameDataKinds.end();
  // Uses _GameData for the listed kinds, or whenever that folder already exists on the mount.
  return wants_game_data || core::is_existing_dir(dead, game_data) ? game_data
                                                                   : std::string(target);
}

// Each run of non-alphanumeric bytes, non-ASCII bytes included, becomes one '_', never at the
// start or end. "My SSD-2!" becomes "my_ssd_2".
std::string slugify(std::string_view text) {
  std::string slug;
  bool pending_separator = false;
  for (char c : text) {
    if (!is_ascii_alnum(c)) {
      pending_separator = true;
      continue;
    }
    if (pending_separator && !slug.empty()) slug.push_back('_');
    pending_separator = false;
    slug.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return slug;
}

}  // namespace tarnwick::storage

#pragma once
// What a mounted file system looks like to a user: its kind, a label and a folder for games.

#include <optional>
#include <string>
#include <string_view>

#include "core/dead_mounts.h"

namespace tarnwick::storage {

struct MountClass {
  std::string kind;  ///< "nfs", "smb", "sd", "ssd", "usb" or "disk"
  std::string label;
};

/// The kind and label of a mount, or nothing for pseudo and system file systems.
std::optional<MountClass> classify_mount(std::string_view target, std::string_view fstype,
                                         std::string_view source);

/// The mount point's last component when it has one that is UTF-8, else the whole text.
std::string mount_point_name(std::string_view target);

/// The mount point's "_GameData" folder for cards and shares (or where one exists already),
/// else the mount point itself. Nothing on the file systems of `dead` is looked at.
std::string suggested_game_root(const core::DeadMounts& dead, std::string_view target,
                                std::optional<std::string_view> kind);

/// Runs of characters other than ASCII letters and digits become one "_", trimmed at both
/// ends, lower-cased: "My Games (2)" gives "my_games_2".
std::string slugify(std::string_view text);

}  // namespace tarnwick::storage

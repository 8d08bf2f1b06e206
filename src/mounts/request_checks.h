#pragma once
// The checks a mount request passes before any of it reaches a file under /etc or a command
// run as root. Each fails with the message the user sees; install_mount runs each at its step.

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::mounts {

/// What is mounted.
enum class MountKind { disk, nfs, smb };

/// One or two levels of letters, digits, "_" and "-" below /mnt or /var/mnt, each starting
/// with a letter or digit and at most 32 long. Error:
/// "mount path must be under /mnt or /var/mnt with a simple name".
core::Result<void> check_mount_path(std::string_view where);

/// "auto", or up to 16 of letters, digits and "._+-". Error: "invalid filesystem type".
core::Result<void> check_fstype(std::string_view fstype);

/// At most 255 characters, ample for a name shown to the user: the label fills the units'
/// Description= lines, and systemd cannot load a unit with an overlong line. Error:
/// "label is longer than 255 characters".
core::Result<void> check_label(std::string_view label);

/// "disk", "nfs" or "smb". Error: "unknown mount kind: <kind>".
core::Result<MountKind> check_kind(std::string_view kind);

/// A file system UUID, or the serial of a FAT or exFAT (1A2B-3C4D) or NTFS (16 hex digits)
/// file system. Error: "disk mount needs a UUID".
core::Result<void> check_uuid(std::string_view uuid);

/// host:/export or host:port:/export. Error: "NFS source must look like host:/export".
core::Result<void> check_nfs_source(std::string_view source);

/// //server/share. Error: "SMB source must look like //server/share".
core::Result<void> check_smb_source(std::string_view source);

/// A user name and password that the line-based credentials file can hold as given: no
/// control character in the name, no line break or NUL in the password. Errors:
/// "SMB user name must not contain control characters",
/// "SMB password must not contain a line break or NUL".
core::Result<void> check_smb_login(std::string_view user, std::string_view password);

/// A credentials file the user names: under /etc, of letters, digits and "._/-", with no ".."
/// component. Error: "credentials file must be under /etc".
core::Result<void> check_credentials_file(std::string_view path);

}  // namespace tarnwick::mounts

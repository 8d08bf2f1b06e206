#pragma once
// The texts install_mount writes: systemd mount and automount units, the /etc/fstab line of a
// plain disk, and the SMB credentials file. All values in them have passed their checks.

#include <string>
#include <string_view>

#include "mounts/mount_owner.h"
#include "mounts/request_checks.h"

namespace tarnwick::mounts {

// Every permanent mount is nosuid,nodev: a card or share made elsewhere may carry a set-uid-root
// program or a device file, which would otherwise work as such for any user here. Not noexec:
// games run from these mounts.
inline constexpr std::string_view kDiskOptions = "defaults,nofail,noatime,nosuid,nodev,x-gvfs-hide";
inline constexpr std::string_view kNfsOptions =
    "rw,soft,_netdev,nofail,noatime,nosuid,nodev,nfsvers=4.1";

/// The options of an SMB mount: the credentials file and the owner of the share's files, then
/// nosuid,nodev as for every mount.
std::string smb_options(std::string_view credentials_path, const MountOwner& owner);

/// The .mount unit of a disk, found by its UUID.
std::string disk_mount_unit(std::string_view label, std::string_view uuid, std::string_view where,
                            std::string_view fstype);

/// The .mount unit of an NFS or SMB share.
std::string share_mount_unit(MountKind kind, std::string_view label, std::string_view source,
                             std::string_view where, std::string_view options);

/// The .automount unit of any kind: disks stay mounted, shares are let go after 5 idle minutes.
std::string automount_unit(MountKind kind, std::string_view label, std::string_view where);

/// "UUID=<uuid> <where> <fstype> <disk options> 0 2", without a line end.
std::string fstab_line(std::string_view uuid, std::string_view where, std::string_view fstype);

/// The two lines of an SMB credentials file.
std::string credentials_text(std::string_view user, std::string_view password);

}  // namespace tarnwick::mounts

/*
 * Builds the texts of systemd mount and automount units, the fstab line and the SMB credentials
 * file by joining fixed keys with the caller's values. lines ends every entry with a newline,
 * concat joins with no separator, and description doubles each "%" of a label. No other value is
 * escaped, so callers pass only values that passed their checks.
 */
#include "mounts/unit_texts.h"

#include <initializer_list>

namespace tarnwick::mounts {
namespace {

/// The lines, each ended by a newline.
std::string lines(std::initializer_list<std::string_view> texts) {
  std::string joined;
  // The last line also gets its newline, and an empty entry becomes the blank line between
  // sections.
  for (std::string_view text : texts) joined.append(text).push_back('\n');
  return joined;
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

/// systemd expands "%" specifiers in Description=; "%%" stands for a plain "%".
std::string description(std::string_view prefix, std::string_view label) {
  std::string text = concat({"Description=", prefix});
  for (char c : label) {
    // Doubles each "%": "100% Orange %n" becomes "100%% Orange %%n".
    if (c == '%') text.push_back('%');
    text.push_back(c);
  }
  return text;
}

/// The word a share's descriptions carry after "Tarnwick".
std::string_view share_word(MountKind kind) { return kind == MountKind::smb ? "SMB " : "NFS "; }

}  // namespace

// For uid 1000 and gid 100: "credentials=/etc/samba/creds,uid=1000,gid=100,file_mode=0755,...".
std::string smb_options(std::string_view credentials_path, const MountOwner& owner) {
  return concat({"credentials=", credentials_path, ",uid=", std::to_string(owner.uid),
                 ",gid=", std::to_string(owner.gid),
                 ",file_mode=0755,dir_mode=0755,_netdev,nofail,nosuid,nodev"});
}

std::string disk_mount_unit(std::string_view label, std::string_view uuid, std::string_view where,
                            std::string_view fstype) {
  // The UUID goes unchanged into both the After= device unit name and What=, e.g. "1A2B-3C4D"
  // gives blockdev@dev-disk-by-uuid-1A2B-3C4D.device.
  return lines({"[Unit]", description("Tarnwick ", label),
                concat({"After=blockdev@dev-disk-by-uuid-", uuid, ".device"}), "", "[Mount]",
                concat({"What=/dev/disk/by-uuid/", uuid}), concat({"Where=", where}),
                concat({"Type=", fstype}), concat({"Options=", kDiskOptions}), "", "[Install]",
                "WantedBy=multi-user.target"});
}

std::string share_mount_unit(MountKind kind, std::string_view label, std::string_view source,
                             std::string_view where, std::string_view options) {
  // Shares order themselves after network-online.target and pull it in through Wants=.
  return lines({"[Unit]", description(concat({"Tarnwick ", share_word(kind)}), label),
                "After=network-online.target", "Wants=network-online.target", "", "[Mount]",
                concat({"What=", source}), concat({"Where=", where}),
                kind == MountKind::smb ? "Type=cifs" : "Type=nfs", concat({"Options=", options}),
                "", "[Install]", "WantedBy=multi-user.target"});
}

std::string automount_unit(MountKind kind, std::string_view label, std::string_view where) {
  const bool disk = kind == MountKind::disk;
  // A disk adds no kind word ("Automount Tarnwick X"); disks get TimeoutIdleSec=0, which keeps
  // them mounted, and shares 300 seconds.
  return lines({"[Unit]",
                description(concat({"Automount Tarnwick ", disk ? "" : share_word(kind)}), label),
                "", "[Automount]", concat({"Where=", where}),
                disk ? "TimeoutIdleSec=0" : "TimeoutIdleSec=300", "", "[Install]",
                "WantedBy=multi-user.target"});
}

std::string fstab_line(std::string_view uuid, std::string_view where, std::string_view fstype) {
  // Fields separated by single spaces, ending in dump 0 and fsck pass 2, with no newline.
  return concat({"UUID=", uuid, " ", where, " ", fstype, " ", kDiskOptions, " 0 2"});
}

std::string credentials_text(std::string_view user, std::string_view password) {
  // Both values are written as given, so a line break in either would start another line of the
  // file.
  return lines({concat({"username=", user}), concat({"password=", password})});
}

}  // namespace tarnwick::mounts

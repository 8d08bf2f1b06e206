#include "mounts/install_mount.h"

#include <utility>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "mounts/existing_mounts.h"
#include "mounts/fstab_update.h"
#include "mounts/mount_activation.h"
#include "mounts/mount_owner.h"
#include "mounts/mount_point.h"
#include "mounts/mount_request.h"
#include "mounts/request_checks.h"
#include "mounts/unit_texts.h"
#include "mounts/volume_record.h"

namespace tarnwick::mounts {
namespace {

/// What the steps after the mount point and the unit name need.
struct Installation {
  const MountRequest& request;
  const SystemPaths& system;
  MountOwner owner;
  std::string unit;  ///< the escaped unit name, without ".mount" or ".automount"
};

core::Result<std::string> escaped_unit_name(const std::string& where) {
  auto escaped = core::run_captured({"systemd-escape", "--path", where});
  if (!escaped) return std::unexpected(escaped.error().prefixed("systemd-escape failed: "));
  if (!escaped->succeeded()) {
    return core::fail("systemd-escape failed: " + core::trim(core::to_valid_utf8(escaped->err)));
  }
  return core::trim(escaped->out);
}

std::string unit_path(const Installation& installation, std::string_view suffix) {
  return core::join_path(installation.system.unit_dir, installation.unit + std::string(suffix));
}

/// Refuses a mount point that /etc/fstab or a mount unit gives something else, before anything
/// of this request is written; what this request wrote before may be overwritten.
core::Result<void> check_existing(const Installation& installation, MountKind kind,
                                  std::string_view source) {
  return check_existing_mounts(
      installation.system.fstab_path, unit_path(installation, ".mount"),
      {.kind = kind, .source = source, .where = installation.request.where});
}

core::Result<void> write_unit(const Installation& installation, std::string_view suffix,
                              const std::string& text) {
  const std::string path = unit_path(installation, suffix);
  if (auto written = core::replace_file_with_mode(path, text, 0644); !written) {
    return std::unexpected(written.error().prefixed("write " + path + ": "));
  }
  return {};
}

/// The .mount unit, then the .automount unit.
core::Result<Activation> write_units(const Installation& installation, MountKind kind,
                                     const std::string& mount_unit) {
  const MountRequest& request = installation.request;
  TRY(write_unit(installation, ".mount", mount_unit));
  TRY(write_unit(installation, ".automount", automount_unit(kind, request.label, request.where)));
  return Activation::automount_unit;
}

core::Result<void> check_disk(const Installation& installation) {
  const MountRequest& request = installation.request;
  TRY(check_uuid(request.uuid));
  return check_existing(installation, MountKind::disk, request.uuid);
}

core::Result<void> check_nfs(const Installation& installation) {
  const MountRequest& request = installation.request;
  TRY(check_nfs_source(request.source));
  return check_existing(installation, MountKind::nfs, request.source);
}

/// The share, then the credentials: a user name and password the installer writes into a file
/// of its own, or a file the request names. Only a named file is checked against the pattern:
/// the written one's name holds the escaped unit name, whose "\x2d" for a "-" the pattern would
/// refuse.
core::Result<void> check_smb(const Installation& installation) {
  const MountRequest& request = installation.request;
  TRY(check_smb_source(request.smb_source));
  TRY(check_existing(installation, MountKind::smb, request.smb_source));
  if (!request.smb_user.empty()) return check_smb_login(request.smb_user, request.smb_password);
  if (request.credentials_file.empty()) {
    return core::fail("SMB mount needs a credentials file or username");
  }
  return check_credentials_file(request.credentials_file);
}

/// The checks of the kind's own members, all before anything on the system changes.
core::Result<void> check_kind_members(const Installation& installation, MountKind kind) {
  switch (kind) {
    case MountKind::disk:
      return check_disk(installation);
    case MountKind::nfs:
      return check_nfs(installation);
    case MountKind::smb:
      return check_smb(installation);
  }
  std::unreachable();
}

core::Result<Activation> install_disk(const Installation& installation) {
  const MountRequest& request = installation.request;
  if (request.automount) {
    return write_units(installation, MountKind::disk,
                       disk_mount_unit(request.label, request.uuid, request.where, request.fstype));
  }
  const FstabDisk disk{.uuid = request.uuid, .where = request.where, .fstype = request.fstype};
  TRY(add_fstab_line(installation.system.fstab_path, disk));
  return Activation::fstab_line;
}

core::Result<Activation> install_nfs(const Installation& installation) {
  const MountRequest& request = installation.request;
  return write_units(
      installation, MountKind::nfs,
      share_mount_unit(MountKind::nfs, request.label, request.source, request.where, kNfsOptions));
}

/// The credentials file the installer writes for a user name, 0600 before its first byte.
core::Result<std::string> write_credentials(const Installation& installation) {
  const MountRequest& request = installation.request;
  const std::string path = core::join_path(installation.system.credentials_dir,
                                           "tarnwick-credentials-" + installation.unit);
  if (auto written = core::replace_file_with_mode(
          path, credentials_text(request.smb_user, request.smb_password), 0600);
      !written) {
    return std::unexpected(written.error().prefixed("write credentials file: "));
  }
  return path;
}

core::Result<Activation> install_smb(const Installation& installation) {
  const MountRequest& request = installation.request;
  std::string credentials = request.credentials_file;
  if (!request.smb_user.empty()) credentials = TRY(write_credentials(installation));
  return write_units(installation, MountKind::smb,
                     share_mount_unit(MountKind::smb, request.label, request.smb_source,
                                      request.where, smb_options(credentials, installation.owner)));
}

core::Result<Activation> install_kind(const Installation& installation, MountKind kind) {
  switch (kind) {
    case MountKind::disk:
      return install_disk(installation);
    case MountKind::nfs:
      return install_nfs(installation);
    case MountKind::smb:
      return install_smb(installation);
  }
  std::unreachable();
}

}  // namespace

core::Result<core::Json> install_mount(const core::Json& raw, const SystemPaths& system,
                                       const std::string& own_config_dir) {
  const MountRequest request = normalize_mount_request(raw);
  TRY(check_mount_path(request.where));
  TRY(check_fstype(request.fstype));
  TRY(check_label(request.label));
  const MountOwner owner = resolve_owner(raw);
  const std::string unit = TRY(escaped_unit_name(request.where));
  const MountKind kind = TRY(check_kind(request.kind));
  const Installation installation{
      .request = request, .system = system, .owner = owner, .unit = unit};
  TRY(check_kind_members(installation, kind));

  // Only a request that passed every check changes the system, its mount point first.
  TRY(prepare_mount_point(request.where, owner));
  const Activation activation = TRY(install_kind(installation, kind));

  core::Json result{{"ok", true}, {"where", request.where}, {"unit", unit}};
  // The files stay, for the user to correct what stopped the mount and ask again, which
  // overwrites them. A volume on a mount that is not up is not recorded.
  if (auto activated = activate_mount(activation, unit, request.where); !activated) {
    result["ok"] = false;
    result["error"] = activated.error().message();
    return result;
  }
  if (auto recorded = record_volume(raw, owner, own_config_dir); !recorded) {
    result["volumeError"] = recorded.error().message();
  }
  return result;
}

}  // namespace tarnwick::mounts

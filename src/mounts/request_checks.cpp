/*
 * Checks each field of a mount request and turns the verdict into a core::Result that fails with a
 * fixed message for the user. Most checks are whole-string regexes kept in function-local statics,
 * so each is built once on its first call; require turns the boolean into success or core::fail.
 * The two path checks add a ".." guard on top of their regex. The checks share no state and can be
 * called in any order.
 */
#include "mounts/request_checks.h"

#include <algorithm>

#include "core/regex.h"
#include "core/text.h"

namespace tarnwick::mounts {
namespace {

// Returns an empty success when passed, else a failure carrying message; every check but
// check_kind and the user-name branch of check_smb_login ends here.
core::Result<void> require(bool passed, const char* message) {
  if (passed) return {};
  return core::fail(message);
}

bool has_dot_dot_component(std::string_view path) {
  // Component by component by hand: libstdc++'s split_view does not compile with clang 14.
  for (std::size_t start = 0; start <= path.size();) {
    // When no slash is left, find returns npos and min clamps it to size, so the last component is
    // compared too; because the loop runs while start <= size, "/etc/.." splits into "", "etc" and
    // ".." and returns true.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    // After the last component start becomes size + 1, which ends the loop.
    start = end + 1;
  }
  return false;
}

}  // namespace

core::Result<void> check_mount_path(std::string_view where) {
  static const core::Regex kMountPath(
      "^/(?:var/)?mnt/[A-Za-z0-9][A-Za-z0-9_-]{0,31}(?:/[A-Za-z0-9][A-Za-z0-9_-]{0,31})?$");
  // The regex alone would admit a name such as "a..b"; the extra find refuses any "..", even
  // inside a name, so "/mnt/a..b" fails.
  return require(kMountPath.matches_whole(where) && where.find("..") == std::string_view::npos,
                 "mount path must be under /mnt or /var/mnt with a simple name");
}

core::Result<void> check_fstype(std::string_view fstype) {
  static const core::Regex kFstype("^[A-Za-z0-9._+-]{1,16}$");
  // "auto" fits the regex anyway; the comparison only decides it sooner.
  return require(fstype == "auto" || kFstype.matches_whole(fstype), "invalid filesystem type");
}

core::Result<void> check_label(std::string_view label) {
  constexpr std::size_t kMaxCharacters = 255;
  std::size_t characters = 0;
  // Counts decoded characters, not bytes, and stops as soon as the count passes 255, so even a
  // label of a million bytes costs at most 256 decodes; 255 "ä" (510 bytes) pass, 256 fail.
  for (std::size_t offset = 0; offset < label.size() && characters <= kMaxCharacters;
       offset += core::decode_at(label, offset).length) {
    ++characters;
  }
  return require(characters <= kMaxCharacters, "label is longer than 255 characters");
}

core::Result<MountKind> check_kind(std::string_view kind) {
  if (kind == "disk") return MountKind::disk;
  if (kind == "nfs") return MountKind::nfs;
  if (kind == "smb") return MountKind::smb;
  // The refused kind is put into the message unchanged.
  return core::fail("unknown mount kind: " + std::string(kind));
}

core::Result<void> check_uuid(std::string_view uuid) {
  static const core::Regex kUuid(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  // FAT and exFAT serials, NTFS serials: what an SD card or a Windows disk has instead.
  static const core::Regex kFatSerial("^[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}$");
  static const core::Regex kNtfsSerial("^[0-9A-Fa-f]{16}$");
  // Any one form is enough: "1A2B-3C4D" matches only kFatSerial, "0123456789abcdef" only
  // kNtfsSerial.
  return require(kUuid.matches_whole(uuid) || kFatSerial.matches_whole(uuid) ||
                     kNtfsSerial.matches_whole(uuid),
                 "disk mount needs a UUID");
}

core::Result<void> check_nfs_source(std::string_view source) {
  // [0-9], not \d: the regex engine's \d takes any script's digits, and the port goes into
  // the unit file as it stands.
  static const core::Regex kNfsSource("^[A-Za-z0-9._-]+(?::[0-9]+)?:/[A-Za-z0-9._/-]+$");
  return require(kNfsSource.matches_whole(source), "NFS source must look like host:/export");
}

core::Result<void> check_smb_source(std::string_view source) {
  static const core::Regex kSmbSource("^//[A-Za-z0-9._-]+/[A-Za-z0-9._$-]+$");
  return require(kSmbSource.matches_whole(source), "SMB source must look like //server/share");
}

core::Result<void> check_smb_login(std::string_view user, std::string_view password) {
  if (core::has_control_character(user)) {
    return core::fail("SMB user name must not contain control characters");
  }
  // The explicit length 3 keeps the NUL in the set, since a plain "\n\r\0" would end at the NUL; a
  // tab or any other character stays allowed.
  return require(password.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos,
                 "SMB password must not contain a line break or NUL");
}

core::Result<void> check_credentials_file(std::string_view path) {
  static const core::Regex kCredentialsFile("^/etc/[A-Za-z0-9._/-]+$");
  // The regex allows dots, so the component check refuses exactly ".." steps: "/etc/..hidden"
  // passes, "/etc/samba/../../x" fails.
  return require(kCredentialsFile.matches_whole(path) && !has_dot_dot_component(path),
                 "credentials file must be under /etc");
}

}  // namespace tarnwick::mounts

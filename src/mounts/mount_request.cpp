/*
 * Reads the raw request text into a JSON object, then turns it into a MountRequest. String members
 * are trimmed, `kind` is lower-cased, `where` loses its trailing slashes, and an empty `fstype`
 * becomes "auto". Members of the wrong JSON type read as the empty string or false. The label is
 * chosen last, because its fallback is the last component of the already normalized `where`.
 */
#include "mounts/mount_request.h"

#include "core/json_members.h"
#include "core/json_parse.h"
#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::mounts {
namespace {

/// The member, or null when it is absent.
const Json& member(const Json& raw, const char* key) {
  // A function-local static null value lets `member` return a reference that stays valid after the
  // call, even when nothing was found.
  static const Json kAbsent;
  if (!raw.is_object()) return kAbsent;
  auto found = raw.find(key);
  return found == raw.end() ? kAbsent : *found;
}

/// The member trimmed when it is a string, else the empty text.
std::string trimmed_member(const Json& raw, const char* key) {
  return core::trim(core::string_member(raw, key).value_or(""));
}

std::string last_component(std::string_view where) {
  const auto slash = where.rfind('/');
  // With no slash the whole text is the component. For "/var/mnt/sd1/Games" it is "Games".
  return std::string(slash == std::string_view::npos ? where : where.substr(slash + 1));
}

}  // namespace

core::Result<Json> parse_mount_request(std::string_view text) {
  auto parsed = core::parse_json(text);
  // The parser's own description is kept after the prefix, so the caller sees where the text
  // broke.
  if (!parsed) return std::unexpected(parsed.error().prefixed("invalid mount spec JSON: "));
  if (!parsed->is_object()) return core::fail("expected a JSON object");
  return parsed;
}

std::string mount_label(const Json& label, std::string_view where) {
  std::string trimmed = label.is_string() ? core::trim(label.get_ref<const std::string&>()) : "";
  if (trimmed.empty() || core::has_control_character(trimmed) || trimmed.ends_with('\\')) {
    return last_component(where);
  }
  return trimmed;
}

MountRequest normalize_mount_request(const Json& raw) {
  // `automount` is compared with Json(true), so the string "true" or the number 1 leaves it false.
  // `smb_source` takes `smbSource` only when `source` is not a string, so an empty string in
  // `source` still wins.
  MountRequest request{
      .kind = core::to_lower(trimmed_member(raw, "kind")),
      .where = core::strip_trailing_slashes(trimmed_member(raw, "where")),
      .automount = member(raw, "automount") == Json(true),
      .fstype = trimmed_member(raw, "fstype"),
      .uuid = trimmed_member(raw, "uuid"),
      .source = trimmed_member(raw, "source"),
      .smb_source = core::trim(core::string_member(raw, "source")
                                   .or_else([&] { return core::string_member(raw, "smbSource"); })
                                   .value_or("")),
      .smb_user = trimmed_member(raw, "smbUser"),
      .smb_password = core::string_member(raw, "smbPassword").value_or(""),
      .credentials_file = trimmed_member(raw, "credentialsFile"),
  };
  // Set after the initializer because it needs `where` already trimmed and stripped of trailing
  // slashes.
  request.label = mount_label(member(raw, "label"), request.where);
  // Applied after trimming, so a `fstype` of " " also becomes "auto".
  if (request.fstype.empty()) request.fstype = "auto";
  return request;
}

}  // namespace tarnwick::mounts

#pragma once
// The request of `volumes install-mount`: reading it and normalizing each member. The checks
// come later, each at its own step of install_mount (request_checks.h).

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::mounts {

using core::Json;

/// The members of a request, normalized but not yet checked.
struct MountRequest {
  std::string kind;              ///< trimmed and lower-cased
  std::string where;             ///< trimmed, trailing "/" removed
  std::string label;             ///< for the unit descriptions; see mount_label
  bool automount = false;        ///< only the JSON value true sets it
  std::string fstype;            ///< trimmed; "auto" when empty or absent
  std::string uuid;              ///< trimmed
  std::string source;            ///< `source`, trimmed: the NFS export
  std::string smb_source;        ///< `source`, else `smbSource` when `source` is no string
  std::string smb_user;          ///< trimmed
  std::string smb_password;      ///< exactly as given
  std::string credentials_file;  ///< trimmed
};

/// Standard input of `volumes install-mount` as the raw request object. Errors:
/// "invalid mount spec JSON: <the parser's description>", "expected a JSON object".
core::Result<Json> parse_mount_request(std::string_view text);

/// The request's members, normalized. Members of the wrong JSON type read as absent.
MountRequest normalize_mount_request(const Json& raw);

/// The label as the unit descriptions show it: the trimmed `label`, or the last component of
/// `where` when it is no string, is empty, holds a control character (U+0000 to U+001F,
/// U+007F to U+009F) or ends with a backslash, which systemd would read as a line that
/// continues on the next one.
std::string mount_label(const Json& label, std::string_view where);

}  // namespace tarnwick::mounts

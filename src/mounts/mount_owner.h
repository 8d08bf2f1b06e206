#pragma once
// Whose mount it is: the owner of the mount point and of an SMB share's files, and the user
// as whom the new volume is recorded.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json_output.h"

namespace tarnwick::mounts {

struct MountOwner {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

/// The user policy-kit names in PKEXEC_UID, with that user's primary group (or the user id
/// when the user database has no such user); without a usable PKEXEC_UID, the request's `uid`
/// and `gid` when they are JSON integers from 0 to 4294967295, else 1000 each.
MountOwner resolve_owner(const core::Json& request);

/// The unsigned 32-bit decimal number in `text`, surrounding white space and one leading "+"
/// allowed.
std::optional<std::uint32_t> parse_user_id(std::string_view text);

}  // namespace tarnwick::mounts

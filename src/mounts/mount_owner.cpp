/*
 * Picks the uid and gid that will own a mount. A PKEXEC_UID environment variable that parses as an
 * id wins, and its gid is that user's primary group from the user database, or the uid itself when
 * the database has no such user. Otherwise the request's `uid` and `gid` members are used when
 * they are integers in unsigned 32-bit range. Each falls back to kDefaultId on its own.
 * resolve_owner reads the variable through parse_user_id, which the tests also check directly.
 */
#include "mounts/mount_owner.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <vector>

#include "core/environment.h"
#include "core/text.h"

namespace tarnwick::mounts {
namespace {

constexpr std::uint32_t kDefaultId = 1000;

/// The user's primary group from the user database.
std::optional<std::uint32_t> primary_group(std::uint32_t uid) {
  // Starts at 4096 bytes and doubles on each ERANGE, so an unusually large entry costs a few
  // retries instead of a failure.
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // ERANGE: the entry needs a larger buffer.
  while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  // A lookup error and "no such user" (return 0 with `found` left null) both give nullopt, and the
  // caller then uses the uid as the group.
  if (error != 0 || found == nullptr) return std::nullopt;
  return found->pw_gid;
}

/// The member when it is a JSON integer that fits an unsigned 32-bit id.
std::optional<std::uint32_t> id_member(const core::Json& request, const char* key) {
  auto value = request.find(key);
  if (value == request.end() || !value->is_number_integer()) return std::nullopt;
  // Values too large for int64 are unsigned JSON integers, so they are read as uint64 and compared
  // with the 32-bit limit: 4294967295 passes, 4294967296 is refused.
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(number);
  }
  auto number = value->get<std::int64_t>();
  // Negative integers such as -1 are refused rather than cast, which would wrap them to
  // 4294967295.
  if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace

std::optional<std::uint32_t> parse_user_id(std::string_view text) {
  std::string trimmed = core::trim(text);
  std::string_view digits = trimmed;
  // Only one '+' is removed, and from_chars takes no sign for an unsigned type, so "++1" and "-1"
  // both fail.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The empty check catches "" and a lone "+". The error check catches overflow ("4294967296" is
  // out of range) and text with no leading digit. The end check refuses trailing text such as
  // "1000x" or "10 00", where from_chars stops early.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return id;
}

MountOwner resolve_owner(const core::Json& request) {
  auto pkexec_uid = core::raw_env("PKEXEC_UID");
  // An unset or unparseable PKEXEC_UID (for example "player" or "") falls through to the request.
  // When the variable does parse, the request's `uid` and `gid` are not read at all.
  if (auto uid = pkexec_uid ? parse_user_id(*pkexec_uid) : std::nullopt) {
    return {.uid = *uid, .gid = primary_group(*uid).value_or(*uid)};
  }
  // Each member falls back separately: a valid `uid` with a bad `gid` gives that uid and group
  // 1000.
  return {.uid = id_member(request, "uid").value_or(kDefaultId),
          .gid = id_member(request, "gid").value_or(kDefaultId)};
}

}  // namespace tarnwick::mounts

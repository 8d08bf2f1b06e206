#pragma once
// Who migrated and repaired files are given to: the desktop user, not root.

#include <string>

namespace tarnwick::migration {

/// MIGRATE_OWNER, else USER, else what `id -un` says (possibly empty).
std::string migration_owner();

/// MIGRATE_GROUP, else the owner's primary group by `id -gn`, else the owner itself.
std::string migration_group(const std::string& owner);

/// "owner:group", the argument chown takes.
std::string ownership_argument();

/// `chown -R <ownership> <path>`, streams inherited; whether it started and succeeded.
bool give_to_user(const std::string& ownership, const std::string& path);

}  // namespace tarnwick::migration

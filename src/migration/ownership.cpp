/*
 * Picks whom migrated files are given to: environment variables first, then what the id command
 * prints. Runs chown -R with the resulting owner:group.
 */
#include "migration/ownership.h"

#include "core/environment.h"
#include "core/process.h"
#include "core/text.h"

namespace tarnwick::migration {
namespace {

/// The trimmed output of `id` with these arguments, when it succeeds.
std::optional<std::string> id_says(std::vector<std::string> arguments) {
  // The command name goes first, so callers pass only the options.
  arguments.insert(arguments.begin(), "id");
  auto result = core::run_captured(arguments);
  if (!result || !result->succeeded()) return std::nullopt;
  return core::trim(core::to_valid_utf8(result->out));
}

}  // namespace

std::string migration_owner() {
  if (auto owner = core::non_blank_env("MIGRATE_OWNER")) return *owner;
  if (auto user = core::non_blank_env("USER")) return *user;
  return id_says({"-un"}).value_or("");
}

std::string migration_group(const std::string& owner) {
  if (auto group = core::non_blank_env("MIGRATE_GROUP")) return *group;
  auto group = id_says({"-gn", owner});
  // An empty or failed answer falls back to the owner, so owner "games" with neither MIGRATE_GROUP
  // nor a group from id gives "games:games".
  return group && !group->empty() ? *group : owner;
}

std::string ownership_argument() {
  std::string owner = migration_owner();
  return owner + ":" + migration_group(owner);
}

bool give_to_user(const std::string& ownership, const std::string& path) {
  auto result = core::run_inherited({"chown", "-R", ownership, path});
  return result && result->succeeded();
}

}  // namespace tarnwick::migration

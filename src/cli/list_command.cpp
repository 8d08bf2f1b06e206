// `list`: the installed Wine games grouped by prefix, and the storage locations.

#include <map>

#include "cli/commands.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/size_sum.h"
#include "lutris/game_database.h"
#include "lutris/game_groups.h"
#include "lutris/game_size_cache.h"
#include "lutris/installation.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {
namespace {

/// A group's size is known only when every one of its folders has a fresh cached size.
void fill_group_sizes(std::vector<lutris::GameGroup>& groups,
                      const std::map<std::string, std::uint64_t>& sizes) {
  // A group with no folders is skipped and keeps the size it had. A group with a folder absent
  // from sizes also keeps its size, because the inner loop stops at the first miss.
  for (lutris::GameGroup& group : groups) {
    if (group.dirs.empty()) continue;
    std::uint64_t total = 0;
    bool complete = true;
    for (const std::string& dir : group.dirs) {
      auto size = sizes.find(dir);
      if (size == sizes.end()) {
        complete = false;
        break;
      }
      // Sums through add_sizes rather than plain addition; for example, folders of 3 and 5 bytes
      // give 8.
      total = core::add_sizes(total, size->second);
    }
    if (complete) group.size_bytes = total;
  }
}

}  // namespace

// The listing is built once and the storage roots come from it. Games, groups and sizes are all
// judged against those same roots and against the dead volumes that health found.
core::Result<core::ExitStatus> run_list_command(Words) {
  const std::string config_dir = core::storage_config_dir();
  storage::VolumeHealth health(config_dir);
  storage::StorageListing listing = storage::build_storage_listing(health, config_dir);
  auto roots = storage::storage_roots(listing);
  const lutris::LutrisInstallation lutris = lutris::find_lutris_installation();
  auto games = lutris::load_lutris_games(health, lutris.db_path, lutris.games_dir);
  auto groups = lutris::build_game_groups(games, roots);
  // Only cached sizes are read here; no folder is measured.
  fill_group_sizes(groups,
                   lutris::cached_sizes(lutris::size_jobs_for_games(games, roots, health.dead())));

  // The listing's JSON is the base object. A "groups" key is set on it, replacing any earlier one,
  // and the whole object is written as one event.
  core::Json output = storage::to_json(listing);
  output["groups"] = core::Json::array();
  for (const auto& group : groups) output["groups"].push_back(lutris::to_json(group));
  core::emit_event(output);
  return core::ExitStatus::success;
}

}  // namespace tarnwick::cli

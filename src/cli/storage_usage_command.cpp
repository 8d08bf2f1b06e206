// `storage-usage`: the storage locations with df figures and the bytes their games take.

#include "cli/commands.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "lutris/game_size_cache.h"
#include "storage/storage_listing.h"

namespace tarnwick::cli {

core::Result<core::ExitStatus> run_storage_usage_command(Words) {
  const std::string config_dir = core::storage_config_dir();
  storage::VolumeHealth health(config_dir);
  auto game_bytes = lutris::game_bytes_map(lutris::collect_size_jobs(health));
  core::Json output = storage::to_json(
      storage::build_storage_listing(health, config_dir, game_bytes, storage::GameMeasurement::on));
  output["gamesPendingSize"] = lutris::pending_size_total();
  core::emit_event(output);
  return core::ExitStatus::success;
}

}  // namespace tarnwick::cli

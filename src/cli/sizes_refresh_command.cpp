// `sizes-refresh`: measures the game folders whose cached size is missing or stale.

#include "cli/commands.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/progress.h"
#include "lutris/game_size_cache.h"

namespace tarnwick::cli {
namespace {

// Maps each stats field to a camel-case key of the summary object.
core::Json stats_json(const lutris::SizeRefreshStats& stats) {
  return core::Json{{"elapsedSecs", stats.elapsed_secs},
                    {"failed", stats.failed},
                    {"games", stats.games},
                    {"measured", stats.measured},
                    {"remaining", stats.remaining},
                    {"reused", stats.reused}};
}

}  // namespace

core::Result<core::ExitStatus> run_sizes_refresh_command(Words) {
  storage::VolumeHealth health(core::storage_config_dir());
  // The dead volumes from health are passed along with the jobs of the installed games. Progress
  // lines for each folder go to standard output through the sink.
  auto stats = lutris::refresh_sizes(health.dead(), "volumes", lutris::installed_game_jobs(health),
                                     core::stdout_size_progress_sink());
  // The summary is written after every progress line. The exit status is success whatever the
  // failed count.
  core::emit_event(stats_json(stats));
  return core::ExitStatus::success;
}

}  // namespace tarnwick::cli

/*
 * Builds the storage listing from volumes.json and derives other views of it.
 * build_storage_listing loads the volumes and asks those that may stop answering. For each volume
 * it then probes the state, runs df -kP when mounted and fills in the games' bytes from the map or
 * by measuring. A MigrationTally sees every volume before it gives the migration availability.
 * parse_df_figures and parse_kibibytes turn df's output into bytes; storage_roots,
 * storage_mount_paths and share_keys read a finished listing, and configured_roots takes roots
 * straight from the file.
 */
#include "storage/storage_listing.h"

#include "core/decimal.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "storage/answering_volumes.h"
#include "storage/storage_usage.h"

namespace tarnwick::storage {
namespace {

/// The root folder when it exists, else its parent, so a not-yet-created root still reports.
std::string df_target(const core::DeadMounts& dead, const std::string& root_path) {
  // A root not created yet falls back to its parent, and to itself when it has no parent, so df
  // still measures the file system it would live on.
  if (core::path_exists(dead, root_path)) return root_path;
  return core::parent_path(root_path).value_or(root_path);
}

FilesystemFigures measure_filesystem(const core::DeadMounts& dead, const std::string& root_path) {
  // When the run gives no result or does not succeed, every figure stays null.
  auto result = core::run_captured({"df", "-kP", df_target(dead, root_path)}, kProbeTimeLimit);
  if (!result || !result->succeeded()) return {};
  return parse_df_figures(result->out);
}

std::optional<std::uint64_t> game_used_bytes(const core::DeadMounts& dead, const VolumeEntry& entry,
                                             const GameBytesMap& game_bytes,
                                             GameMeasurement measurement) {
  // A known figure wins even with measurement on, so only volumes missing from the map get walked.
  if (auto known = game_bytes.find(entry.id); known != game_bytes.end()) return known->second;
  if (measurement == GameMeasurement::off) return std::nullopt;
  // The listing never fails: a volume that cannot be measured shows its usage as unknown.
  auto measured = measure_volume_usage(dead, entry);
  return measured ? std::optional(*measured) : std::nullopt;
}

StorageLocation locate(const core::DeadMounts& dead, const VolumeEntry& entry, bool mounted,
                       const GameBytesMap& game_bytes, GameMeasurement measurement) {
  StorageLocation location;
  location.entry = entry;
  location.mounted = mounted;
  // An unmounted volume skips df, so its figures stay null.
  if (mounted) location.figures = measure_filesystem(dead, entry.root_path);
  location.game_used_bytes = game_used_bytes(dead, entry, game_bytes, measurement);
  return location;
}

void add_root(StorageRoots& roots, const VolumeEntry& entry) {
  // Volumes without a root are left out, since they locate no game folders.
  if (!entry.root_path.empty()) roots.emplace_back(entry.id, entry.root_path);
}

}  // namespace

Json to_json(const StorageLocation& location) {
  const VolumeEntry& entry = location.entry;
  // The volume id becomes the key and its root path the path.
  return Json{{"key", entry.id},
              {"label", entry.label},
              {"path", entry.root_path},
              {"kind", core::optional_json(entry.kind.text())},
              {"mountPath", core::optional_json(entry.mount_path)},
              {"enabled", entry.enabled},
              {"mounted", location.mounted},
              {"totalBytes", core::optional_json(location.figures.total_bytes)},
              {"usedBytes", core::optional_json(location.figures.used_bytes)},
              {"freeBytes", core::optional_json(location.figures.free_bytes)},
              {"gameUsedBytes", core::optional_json(location.game_used_bytes)}};
}

Json to_json(const StorageListing& listing) {
  Json storages = Json::array();
  for (const auto& location : listing.storages) storages.push_back(to_json(location));
  Json object{{"storages", std::move(storages)}};
  add_migration_members(object, listing.migration);
  return object;
}

StorageListing build_storage_listing(VolumeHealth& health, const std::string& config_dir,
                                     const GameBytesMap& game_bytes, GameMeasurement measurement) {
  StorageListing listing;
  MigrationTally tally;
  const std::vector<VolumeEntry> entries = load_volumes(config_dir);
  health.ask_volumes(entries);  // a share that went away is found before anything touches it
  for (const VolumeEntry& entry : entries) {
    // Probed against the dead mounts just asked; the state feeds both the tally and the mounted
    // flag.
    VolumeState state = probe_volume_state(health.dead(), entry);
    tally.add(entry, state);
    listing.storages.push_back(
        locate(health.dead(), entry, state.mounted, game_bytes, measurement));
  }
  // Read only after every volume has been tallied.
  listing.migration = tally.availability();
  return listing;
}

std::optional<std::int64_t> parse_kibibytes(std::string_view field) {
  auto blocks = core::parse_signed_decimal(field);
  std::int64_t bytes = 0;
  // The multiplication is checked: 1024 blocks give 1048576 bytes, while any count above about
  // 9.0e15 blocks would pass the int64 maximum and gives nothing.
  if (!blocks || __builtin_mul_overflow(*blocks, std::int64_t{1024}, &bytes)) return std::nullopt;
  return bytes;
}

FilesystemFigures parse_df_figures(std::string_view df_output) {
  // Text that is not valid UTF-8 gives all null figures.
  if (!core::is_valid_utf8(df_output)) return {};
  std::string trimmed = core::trim(df_output);
  std::string_view last_line = trimmed;
  // Only the last line counts, which skips the header; single-line output is taken whole, so a
  // bare header gives all null figures because its fields are not numbers.
  if (auto newline = last_line.find_last_of('\n'); newline != std::string_view::npos) {
    last_line.remove_prefix(newline + 1);
  }
  auto fields = core::split_whitespace(last_line);
  // Fields are device, 1024-blocks, used and available, so "/dev/sda1 1000 400 600 40% /mnt" gives
  // 1024000, 409600 and 614400 bytes; each figure is parsed alone and can be null by itself.
  if (fields.size() < 4) return {};
  return {.total_bytes = parse_kibibytes(fields[1]),
          .used_bytes = parse_kibibytes(fields[2]),
          .free_bytes = parse_kibibytes(fields[3])};
}

StorageRoots storage_roots(const StorageListing& listing) {
  StorageRoots roots;
  for (const auto& location : listing.storages) add_root(roots, location.entry);
  return roots;
}

StorageRoots configured_roots(VolumeHealth& health, const std::string& config_dir) {
  StorageRoots roots;
  const std::vector<VolumeEntry> entries = load_volumes(config_dir);
  health.ask_volumes(entries);  // the caller looks at the game folders in these roots
  for (const VolumeEntry& entry : entries) add_root(roots, entry);
  return roots;
}

std::map<std::string, std::string> storage_mount_paths(const StorageListing& listing) {
  std::map<std::string, std::string> mount_paths;
  for (const auto& location : listing.storages) {
    const auto& mount_path = location.entry.mount_path;
    // An empty mount path counts as none.
    if (mount_path && !mount_path->empty()) mount_paths[location.entry.id] = *mount_path;
  }
  return mount_paths;
}

std::set<std::string> share_keys(const StorageListing& listing) {
  std::set<std::string> shares;
  for (const StorageLocation& location : listing.storages) {
    // The keys are volume ids, matching the key member of the listing's JSON.
    if (may_stop_answering(location.entry)) shares.insert(location.entry.id);
  }
  return shares;
}

}  // namespace tarnwick::storage

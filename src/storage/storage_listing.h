#pragma once
// The storage listing: every configured volume with its mounted state and df figures, the
// common starting point of every game command.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_output.h"
#include "storage/answering_volumes.h"
#include "storage/storage_roots.h"
#include "storage/volume_status.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {

/// Size, used and free bytes of the file system holding a folder; each null on its own.
struct FilesystemFigures {
  std::optional<std::int64_t> total_bytes;
  std::optional<std::int64_t> used_bytes;
  std::optional<std::int64_t> free_bytes;
};

struct StorageLocation {
  VolumeEntry entry;
  bool mounted = false;
  FilesystemFigures figures;  ///< all null when not mounted
  std::optional<std::uint64_t> game_used_bytes;
};

Json to_json(const StorageLocation& location);

struct StorageListing {
  std::vector<StorageLocation> storages;
  MigrationAvailability migration;
};

/// The keys of the storages whose volume may stop answering (answering_volumes.h).
std::set<std::string> share_keys(const StorageListing& listing);

/// `storages`, `migrationAvailable` and `migrationUnavailableReason`.
Json to_json(const StorageListing& listing);

/// Volume id to the bytes its games take, where that is known.
using GameBytesMap = std::map<std::string, std::uint64_t>;

/// Whether a volume missing from the game bytes map gets its usage measured with du. Only the
/// usage report pays for that walk; every other listing leaves the figure null.
enum class GameMeasurement { off, on };

/// Loads the volumes from `config_dir`, asks those that may stop answering (`health`, which the
/// command then gives whatever touches their folders), and probes each one. A volume's
/// `gameUsedBytes` is its entry in `game_bytes`, else (with measurement on) measure_volume_usage's
/// figure.
StorageListing build_storage_listing(VolumeHealth& health, const std::string& config_dir,
                                     const GameBytesMap& game_bytes = {},
                                     GameMeasurement measurement = GameMeasurement::off);

/// The figures of `df -kP` output (its last line); all null on anything unexpected.
FilesystemFigures parse_df_figures(std::string_view df_output);

/// A decimal count of 1024-byte blocks (an optional leading "+" or "-") as bytes; nothing on
/// any other text or when the bytes do not fit.
std::optional<std::int64_t> parse_kibibytes(std::string_view field);

/// The (key, root folder) pairs that locate game folders, in listing order.
StorageRoots storage_roots(const StorageListing& listing);

/// The same pairs straight from volumes.json, for work that needs no live state: probing every
/// volume (mountpoint, df) only to throw the figures away would double a command's tool runs.
/// The volumes that may stop answering are asked (`health`), as for a listing.
StorageRoots configured_roots(VolumeHealth& health, const std::string& config_dir);

/// Volume key to mount path, for volumes that have one.
std::map<std::string, std::string> storage_mount_paths(const StorageListing& listing);

}  // namespace tarnwick::storage

#pragma once
// volumes.json: the user's list of storage volumes, normalized on the way in and out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json_output.h"
#include "storage/volume_kind.h"

namespace tarnwick::storage {

using core::Json;

/// One normalized volume. Texts are trimmed; `id`, `label` and `root_path` are never empty.
struct VolumeEntry {
  std::string id;
  std::string label;
  VolumeKind kind;
  std::string root_path;
  std::optional<std::string> mount_path;
  bool enabled = true;
  std::optional<std::string> fstype;
  std::optional<std::string> source;
};

/// The entry's eight members, null for an absent optional value.
Json to_json(const VolumeEntry& entry);

/// A raw element of the `volumes` array as an entry, or nothing when it has no usable id or
/// root folder (or is not an object). Accepts `root` and `mount` as input aliases.
std::optional<VolumeEntry> normalize_volume(const Json& raw);

/// The full path of volumes.json inside `config_dir`.
std::string volumes_file_path(const std::string& config_dir);

/// The normalized entries of volumes.json; every defect of the file reads as no volumes. Only
/// reads the file: whoever touches the volumes' folders asks them first (answering_volumes.h).
std::vector<VolumeEntry> load_volumes(const std::string& config_dir);

/// The normalized entries of a volumes.json text; a text that is not such a file gives none.
std::vector<VolumeEntry> parse_volumes(std::string_view text);

struct SavedVolumes {
  std::vector<VolumeEntry> entries;        ///< as written
  std::optional<std::string> broken_copy;  ///< where an unreadable old file was kept
};

/// Normalizes `raw_entries` (a JSON array) and replaces volumes.json with them, creating the
/// folder when missing. Refuses texts holding a NUL character, duplicate ids and a file too
/// large to be read back; an existing file that cannot be read as volumes is first kept
/// beside it as volumes.json.broken.
core::Result<SavedVolumes> save_volumes(const std::string& config_dir, const Json& raw_entries);

}  // namespace tarnwick::storage

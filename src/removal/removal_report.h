#pragma once
// The removal report: what a removal would delete, what forbids it, and what it did.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_output.h"

namespace tarnwick::removal {

/// Something deleted, or to be deleted: "prefix", "install", "yaml", "lutris-db" or
/// "steam-shortcut".
struct DeleteItem {
  std::string path;
  std::string kind;
  bool operator==(const DeleteItem&) const = default;
};

/// A folder that forbids the removal, and the other games that use it.
struct BlockedFolder {
  std::string path;
  std::string reason;
  std::vector<std::string> keepers;
};

struct RemovalReport {
  bool ok = false;
  std::string slug;
  std::string name;
  std::int64_t lutris_id = 0;
  std::optional<std::string> prefix;
  std::vector<std::string> install_dirs;
  std::optional<std::string> yaml_path;
  /// Not reported: with the id and slug it tells the game's row from a later game's that
  /// was given the same id.
  std::string configpath;
  std::vector<BlockedFolder> blocked;
  std::vector<std::string> keepers;  ///< sorted, without repeats
  std::vector<DeleteItem> would_delete;
  std::optional<std::string> error;
  std::optional<std::uint32_t> shortcut_appid;
  bool steam_running = false;
  bool steam_cef_available = false;
  std::optional<std::string> steam_cleanup_via;  ///< "steam-ui", "disk" or nothing
  std::vector<std::string> notes;
  std::vector<DeleteItem> deleted;
};

core::Json to_json(const DeleteItem& item);
core::Json to_json(const BlockedFolder& folder);
core::Json to_json(const RemovalReport& report);

}  // namespace tarnwick::removal

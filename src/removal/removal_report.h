#pragma once
// The removal report: what a removal would delete, what forbids it, and what it did.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json_output.h"
#include "steam/cleanup_route.h"
#include "steam/shortcut_location.h"

namespace tarnwick::removal {

/// What a deleted item is: one of the game's folders, its game file, its Lutris rows, a menu
/// entry or desktop icon Lutris made for it, or its Steam shortcut.
enum class DeleteKind { prefix, install, yaml, lutris_db, launcher, steam_shortcut };

/// The kind as the report writes it: "prefix", "install", "yaml", "lutris-db", "launcher" or
/// "steam-shortcut".
std::string_view wire_text(DeleteKind kind);

/// Whether the kind is one of the game's folders, which are judged by the folder safety rule.
bool is_folder(DeleteKind kind);

/// Something deleted, or to be deleted.
struct DeleteItem {
  std::string path;
  DeleteKind kind = DeleteKind::prefix;
  bool operator==(const DeleteItem&) const = default;
};

/// A folder that forbids the removal, and the other games that use it. The reason's kind is
/// not_mounted for a folder on storage that is not mounted and shared for a folder other games
/// use: the refusal is worded for those.
struct BlockedFolder {
  std::string path;
  core::Error reason;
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
  /// Not reported: every account's shortcut of the game, as the plan found them.
  std::vector<steam::ShortcutLocation> shortcuts;
  /// Not reported: the userdata folder of the account a running Steam serves, when known.
  std::optional<std::string> signed_in_user;
  bool steam_running = false;
  bool steam_cef_available = false;
  std::optional<steam::CleanupRoute> steam_cleanup_via;
  std::vector<std::string> notes;
  std::vector<DeleteItem> deleted;
};

core::Json to_json(const DeleteItem& item);
core::Json to_json(const BlockedFolder& folder);
core::Json to_json(const RemovalReport& report);

}  // namespace tarnwick::removal

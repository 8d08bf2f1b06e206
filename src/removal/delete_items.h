#pragma once
// What a removal deletes and what forbids it: the kinds of things it deletes, and the folders that
// block it, as the plan names them and the outcome reports them.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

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
  bool operator==(const BlockedFolder&) const = default;
};

}  // namespace tarnwick::removal

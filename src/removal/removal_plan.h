#pragma once
// The removal plan: the game, which of its folders would go and which forbid the removal, what
// else of it would be deleted, Steam's state and cleanup route, and the refusal that decides
// whether execution may start. Made once, then only read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/exit_status.h"
#include "removal/delete_items.h"
#include "removal/removal_inventory.h"
#include "removal/started_removal.h"
#include "steam/cleanup_route.h"
#include "steam/shortcut_location.h"
#include "storage/folder_safety.h"

namespace tarnwick::removal {

/// What a removal found of Steam: whether it runs and can be asked to clean up, the game's
/// shortcuts and the route that cleans them.
struct SteamPlan {
  bool running = false;
  bool cef_available = false;
  /// Not reported: every account's shortcut of the game, as the plan found them.
  std::vector<steam::ShortcutLocation> shortcuts;
  /// Not reported: the userdata folder of the account a running Steam serves, when known.
  std::optional<std::string> signed_in_user;
  /// The app id of the shortcut the running client removes: the served account's, else the
  /// first found; nothing without a shortcut.
  std::optional<std::uint32_t> shortcut_appid;
  std::optional<steam::CleanupRoute> cleanup_via;  ///< nothing without a shortcut
  /// Shortcuts of the game's Lutris id that start another game now, left alone.
  std::vector<std::string> notes;
  bool operator==(const SteamPlan&) const = default;
};

/// Why execution must not start: the status the command exits with, and the message.
struct RemovalRefusal {
  core::ExitStatus status;
  std::string message;
  bool operator==(const RemovalRefusal&) const = default;
};

/// The game a removal of a slug removes.
struct GameToRemove {
  RemovalCandidate game;
  /// The record of this game's removal that a killed run left, which this removal finishes.
  std::optional<StartedRemoval> started;
};

struct RemovalPlan {
  RemovalCandidate game;
  /// Not reported: the record of this game's removal that a killed run left; its folders
  /// begun are no missing folders, and it is carried on by the execution.
  std::optional<StartedRemoval> started;
  std::vector<BlockedFolder> blocked;
  std::vector<std::string> keepers;  ///< sorted, without repeats
  /// In this order: the folders that may go, the game file, the Lutris rows, the launchers,
  /// the Steam shortcuts.
  std::vector<DeleteItem> would_delete;
  SteamPlan steam;
  std::optional<RemovalRefusal> refusal;
  bool operator==(const RemovalPlan&) const = default;
};

/// The Wine game with exactly this slug, or "No installed Lutris wine game with slug '<slug>'".
/// A removal of it that was cut short (`started`) supplies the game once its rows are gone; it
/// is kept only when it is that game's.
core::Result<GameToRemove> find_game_to_remove(const std::string& slug,
                                               const std::vector<RemovalCandidate>& inventory,
                                               std::optional<StartedRemoval> started);

/// The plan for the game: its folders judged by `safety` and against the other games of the
/// inventory (a folder a cut-short removal of it had begun to delete is no missing folder), its
/// game file and rows, the launchers and Steam's part as found (lutris_traces.h,
/// steam_cleanup.h), and the refusal. A blocked plan is still a plan.
RemovalPlan plan_removal(GameToRemove game, const std::vector<RemovalCandidate>& inventory,
                         const storage::FolderSafety& safety,
                         std::vector<DeleteItem> launchers = {}, SteamPlan steam = {});

/// Why execution must not start, or nothing: a folder on the file systems of `dead` (a share
/// that does not answer, where it can be neither looked at nor deleted), a blocked folder, a
/// shortcut that Steam runs for without a usable debugging port.
std::optional<RemovalRefusal> removal_refusal(const RemovalPlan& plan,
                                              const core::DeadMounts& dead);

}  // namespace tarnwick::removal

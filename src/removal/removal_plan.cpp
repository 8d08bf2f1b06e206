#include "removal/removal_plan.h"

#include <algorithm>

#include "core/paths.h"
#include "storage/path_spelling.h"

namespace tarnwick::removal {
namespace {

using storage::clean_path;

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string text;
  for (const std::string& piece : texts)
    text += (text.empty() ? "" : std::string(separator)) + piece;
  return text;
}

/// The folders a game uses (its prefix, install folder, `directory` and the folder of its
/// exe), each as written and with its links resolved; usually they are one folder.
std::vector<std::string> folders_in_use(const RemovalCandidate& game,
                                        storage::PathResolver& resolver) {
  std::vector<std::string> written;
  for (const auto& path : {game.prefix, game.install_dir, std::optional(game.directory),
                           game.exe ? core::parent_path(*game.exe) : std::nullopt}) {
    if (path && !path->empty()) written.push_back(*path);
  }
  std::ranges::sort(written);
  written.erase(std::unique(written.begin(), written.end()), written.end());
  std::vector<std::string> folders;
  for (const std::string& path : written) {
    for (std::string spelled : {clean_path(path), resolver.resolve(path)}) {
      if (!spelled.empty()) folders.push_back(std::move(spelled));
    }
  }
  return folders;
}

std::string reason_of(storage::FolderRisk risk) {
  switch (risk) {
    case storage::FolderRisk::windows_share:
      return "Windows PC path";
    case storage::FolderRisk::mount_point:
      return "is a mount point";
    default:
      return "outside allowed roots";
  }
}

/// A folder another game uses, and whether it lies inside a storage root (only such a folder
/// is that game's own when it holds the one to delete).
struct UsedFolder {
  std::string path;
  bool inside_root = false;
};

struct OtherGame {
  std::string slug;
  std::vector<UsedFolder> folders;
};

class Planner {
 public:
  Planner(const RemovalCandidate& game, const std::vector<RemovalCandidate>& inventory,
          const storage::FolderSafety& safety, const std::vector<std::string>& reached,
          RemovalPlan& plan)
      : others_(other_games(game, inventory, safety)),
        safety_(safety),
        reached_(reached),
        plan_(plan) {}

  /// Only the first rule that applies decides.
  void check_folder(const std::string& folder, DeleteKind kind) {
    const std::string path = clean_path(folder);
    if (auto judged = safety_.judge(folder); !judged)
      return block(path, core::Error(reason_of(storage::folder_risk(judged.error()))), {});
    std::vector<std::string> others = keepers_of(path);
    if (others.empty()) {
      plan_.would_delete.push_back({.path = path, .kind = kind});
      return;
    }
    plan_.keepers.insert(plan_.keepers.end(), others.begin(), others.end());
    block(path, core::Error(core::ErrorKind::shared, "shared " + std::string(wire_text(kind))),
          std::move(others));
  }

  /// A folder on a card or share that is not there now cannot be told apart from one that
  /// is gone: such a removal waits until the storage is back, and so does a folder whose
  /// storage root is missing. A folder missing below a root that is there is already gone
  /// (deleted by hand); the execution passes it with a note.
  void check_presence() {
    const std::vector<DeleteItem> folders = plan_.would_delete;
    for (const DeleteItem& item : folders) {
      if (!is_folder(item.kind)) continue;
      if (auto unmounted = safety_.unmounted_storage(item.path)) {
        block(item.path,
              core::Error(core::ErrorKind::not_mounted,
                          unmounted->key + " not mounted at " + unmounted->mount_path),
              {});
      } else if (!core::entry_exists(safety_.dead(), item.path) &&
                 !safety_.root_is_present(item.path) &&
                 std::ranges::find(reached_, item.path) == reached_.end()) {
        block(item.path,
              core::Error("path not found (is the " +
                          safety_.storage_key(item.path).value_or("storage") + " mount live?)"),
              {});
      }
    }
  }

 private:
  /// The other games using the folder: theirs is the same, lies inside it, or holds it while
  /// lying inside a storage root itself (a launcher's prefix holding other games; a folder
  /// such as the home one is no game's own). Another row is another game, whatever its slug.
  std::vector<std::string> keepers_of(const std::string& path) const {
    const std::string standing = storage::resolve_standing(safety_.dead(), path);
    std::vector<std::string> keepers;
    for (const OtherGame& other : others_) {
      auto uses_as = [&](const std::string& mine) {
        return std::ranges::any_of(other.folders, [&](const UsedFolder& used) {
          return storage::root_contains(mine, used.path) ||
                 (used.inside_root && storage::root_contains(used.path, mine));
        });
      };
      const bool uses = uses_as(path) || uses_as(standing);
      if (uses) keepers.push_back(other.slug);
    }
    return keepers;
  }

  /// Each other game's slug and folders, looked up once for all the folders checked.
  static std::vector<OtherGame> other_games(const RemovalCandidate& game,
                                            const std::vector<RemovalCandidate>& inventory,
                                            const storage::FolderSafety& safety) {
    std::vector<OtherGame> others;
    storage::PathResolver resolver(safety.dead());
    for (const RemovalCandidate& other : inventory) {
      if (is_same_game(other, game)) continue;
      OtherGame& added = others.emplace_back(OtherGame{.slug = other.slug});
      for (std::string& folder : folders_in_use(other, resolver)) {
        const bool inside_root = safety.lies_inside_root(folder);
        added.folders.push_back({.path = std::move(folder), .inside_root = inside_root});
      }
    }
    return others;
  }

  void block(const std::string& path, core::Error reason, std::vector<std::string> keepers) {
    plan_.blocked.push_back(
        {.path = path, .reason = std::move(reason), .keepers = std::move(keepers)});
  }

  const std::vector<OtherGame> others_;
  const storage::FolderSafety& safety_;
  const std::vector<std::string>& reached_;
  RemovalPlan& plan_;
};

std::string refusal_message(const std::vector<BlockedFolder>& blocked) {
  std::vector<std::string> mounts;
  std::vector<std::string> shared;
  std::vector<std::string> all;
  for (const BlockedFolder& folder : blocked) {
    const std::string entry = folder.path + " (" + folder.reason.message() + ")";
    all.push_back(entry);
    if (folder.reason.kind() == core::ErrorKind::not_mounted) mounts.push_back(entry);
    if (folder.reason.kind() == core::ErrorKind::shared)
      shared.push_back(folder.path + " (" + joined(folder.keepers, ", ") + ")");
  }
  if (!mounts.empty()) {
    return "Refusing to remove: storage mount unavailable. Remount and retry. " +
           joined(mounts, "; ");
  }
  if (!shared.empty()) {
    return "Refusing to remove: wine prefix or install folder is shared with other Lutris games. " +
           joined(shared, ", ");
  }
  return "Refusing to remove: " + joined(all, "; ");
}

}  // namespace

core::Result<GameToRemove> find_game_to_remove(const std::string& slug,
                                               const std::vector<RemovalCandidate>& inventory,
                                               std::optional<StartedRemoval> started) {
  // The Wine game with the slug, else the game of a cut-short removal whose rows are gone.
  std::optional<RemovalCandidate> game;
  auto found = std::ranges::find_if(inventory, [&](const RemovalCandidate& candidate) {
    return candidate.runner == "wine" && candidate.slug == slug;
  });
  if (found != inventory.end()) {
    game = *found;
  } else if (started && started->game.slug == slug) {
    game = started->game;
  }
  if (!game) return core::fail("No installed Lutris wine game with slug '" + slug + "'");
  if (started && !is_same_game(started->game, *game)) started.reset();
  return GameToRemove{.game = std::move(*game), .started = std::move(started)};
}

RemovalPlan plan_removal(GameToRemove found, const std::vector<RemovalCandidate>& inventory,
                         const storage::FolderSafety& safety, std::vector<DeleteItem> launchers,
                         SteamPlan steam) {
  RemovalPlan plan{.game = std::move(found.game),
                   .started = std::move(found.started),
                   .steam = std::move(steam)};
  const RemovalCandidate& game = plan.game;
  const std::vector<std::string> reached = plan.started && is_same_game(plan.started->game, game)
                                               ? plan.started->reached
                                               : std::vector<std::string>{};
  Planner planner(game, inventory, safety, reached, plan);
  if (game.prefix) planner.check_folder(*game.prefix, DeleteKind::prefix);
  if (game.install_dir) planner.check_folder(*game.install_dir, DeleteKind::install);
  planner.check_presence();

  if (game.yaml_path && core::is_existing_file(*game.yaml_path)) {
    plan.would_delete.push_back({.path = *game.yaml_path, .kind = DeleteKind::yaml});
  }
  plan.would_delete.push_back(
      {.path = "lutris:pga.db games id=" + std::to_string(game.id) + " slug=" + game.slug,
       .kind = DeleteKind::lutris_db});
  std::ranges::sort(plan.keepers);
  plan.keepers.erase(std::unique(plan.keepers.begin(), plan.keepers.end()), plan.keepers.end());
  for (DeleteItem& launcher : launchers) plan.would_delete.push_back(std::move(launcher));
  for (const steam::ShortcutLocation& shortcut : plan.steam.shortcuts) {
    plan.would_delete.push_back({.path = shortcut.vdf_path, .kind = DeleteKind::steam_shortcut});
  }
  plan.refusal = removal_refusal(plan, safety.dead());
  return plan;
}

std::optional<RemovalRefusal> removal_refusal(const RemovalPlan& plan,
                                              const core::DeadMounts& dead) {
  // What lies on a share that does not answer can be neither looked at nor deleted.
  std::vector<std::string> folders;
  if (plan.game.install_dir) folders.push_back(*plan.game.install_dir);
  if (plan.game.prefix) folders.push_back(*plan.game.prefix);
  for (const std::string& folder : folders) {
    if (auto volume = dead.fenced_by(folder)) {
      return RemovalRefusal{core::ExitStatus::refused, "Refusing to remove: " + folder + " is on " +
                                                           *volume + ", which is not responding"};
    }
  }
  if (!plan.blocked.empty()) {
    return RemovalRefusal{core::ExitStatus::refused, refusal_message(plan.blocked)};
  }
  const SteamPlan& steam = plan.steam;
  if (steam.shortcut_appid && steam.running && !steam.cef_available) {
    return RemovalRefusal{
        core::ExitStatus::steam_unreachable,
        "Steam is running but the live CEF debug port is unavailable. Quit Steam / Game Mode, "
        "then retry, or enable Steam remote debugging (port 8080)"};
  }
  return std::nullopt;
}

}  // namespace tarnwick::removal

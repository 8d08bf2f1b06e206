#include "removal/steam_cleanup.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "core/json_members.h"
#include "core/paths.h"
#include "steam/cef_client.h"
#include "steam/cleanup_route.h"
#include "steam/collections_on_disk.h"
#include "steam/live_scripts.h"
#include "steam/shortcut_entries.h"
#include "steam/shortcut_location.h"
#include "steam/shortcuts_vdf.h"
#include "steam/steam_process.h"

namespace tarnwick::removal {
namespace {

using core::Json;

constexpr std::chrono::seconds kLiveScriptLimit{15};

/// The userdata folder a shortcuts.vdf belongs to: <root>/userdata/<user>/config/shortcuts.vdf.
std::string user_folder_of(const steam::ShortcutLocation& location) {
  const auto config = core::parent_path(location.vdf_path).value_or("");
  const auto user = core::parent_path(config).value_or("");
  return user.substr(user.find_last_of('/') + 1);
}

/// Removes one account's shortcut and its collection entries from that account's files.
core::Result<void> clean_file_on_disk(const RemovalPlan& plan,
                                      const steam::ShortcutLocation& planned,
                                      RemovalOutcome& outcome) {
  // Looked up again: the file may have changed since the plan.
  auto location = steam::locate_in_shortcuts_file(planned.vdf_path, plan.game.id);
  if (!location || location->app_id != planned.app_id) {
    outcome.notes.push_back("shortcut disappeared before disk cleanup ran");
    return {};
  }
  auto root = steam::read_shortcuts_vdf(location->vdf_path);
  if (!root) {
    outcome.notes.push_back("shortcuts.vdf read failed: " + root.error().message());
    return {};
  }
  // Collections first, as on the live route: the shortcut is what finds the game again, so a
  // removal cut short between the two is finished by running it once more.
  const std::string config_dir = core::parent_path(location->vdf_path).value_or(".");
  for (std::string& line : steam::clean_collections_on_disk(config_dir, location->app_id)) {
    outcome.notes.push_back(std::move(line));
  }
  if (steam::remove_shortcut_entry(*root, location->key)) {
    if (auto written = steam::write_shortcuts_vdf(location->vdf_path, *root); !written) {
      return std::unexpected(written.error().prefixed("failed to write shortcuts.vdf: "));
    }
    outcome.deleted.push_back({.path = location->vdf_path, .kind = DeleteKind::steam_shortcut});
  }
  return {};
}

/// The names of the collections the script took the game out of.
std::vector<std::string> collection_names(const Json& result) {
  std::vector<std::string> names;
  auto removed = result.find("removedFrom");
  if (removed == result.end() || !removed->is_array()) return names;
  for (const Json& collection : *removed) {
    if (!collection.is_object()) continue;
    auto name = collection.find("name");
    if (name == collection.end()) name = collection.find("id");
    if (name != collection.end() && name->is_string()) names.push_back(name->get<std::string>());
  }
  return names;
}

/// Whether the account a running Steam serves holds one of the game's shortcuts (or which one it
/// serves is not known).
bool serves_a_shortcut(const SteamPlan& found) {
  return !found.signed_in_user ||
         std::ranges::any_of(found.shortcuts, [&](const steam::ShortcutLocation& location) {
           return user_folder_of(location) == *found.signed_in_user;
         });
}

/// Cleans the planned accounts' files on disk, all but the one `live` took care of.
core::Result<void> clean_on_disk(const RemovalPlan& plan, const std::optional<std::string>& live,
                                 RemovalOutcome& outcome) {
  for (const steam::ShortcutLocation& planned : plan.steam.shortcuts) {
    if (live && user_folder_of(planned) == *live) continue;
    TRY(clean_file_on_disk(plan, planned, outcome));
  }
  return {};
}

core::Result<void> clean_live(std::uint32_t app_id, const steam::CefOptions& cef,
                              RemovalOutcome& outcome) {
  // Collections first: once the shortcut is gone the client no longer knows the app.
  auto collections = steam::live_remove_from_collections(app_id, kLiveScriptLimit, cef);
  if (!collections) {
    outcome.notes.push_back("live collection cleanup failed: " + collections.error().message());
  } else if (auto names = collection_names(*collections); !names.empty()) {
    std::string note = "live collections: ";
    for (std::size_t index = 0; index < names.size(); ++index)
      note += (index ? ", " : "") + names[index];
    outcome.notes.push_back(note);
  } else if (collections->is_object()) {
    if (auto error = core::string_member(*collections, "error")) {
      outcome.notes.push_back("live collection cleanup: " + *error);
    }
  }
  constexpr std::string_view kShortcutFailure = "live Steam shortcut remove failed: ";
  auto shortcut = steam::live_remove_shortcut(app_id, kLiveScriptLimit, cef);
  if (!shortcut) return std::unexpected(shortcut.error().prefixed(kShortcutFailure));
  auto ok = shortcut->is_object() ? shortcut->find("ok") : shortcut->end();
  if (shortcut->is_object() && ok != shortcut->end() && *ok == true) {
    outcome.deleted.push_back(
        {.path = "SteamClient.Apps.RemoveShortcut", .kind = DeleteKind::steam_shortcut});
    return {};
  }
  const auto error = shortcut->is_object() ? core::string_member(*shortcut, "error") : std::nullopt;
  return core::fail(std::string(kShortcutFailure) + error.value_or("unknown error"));
}

}  // namespace

SteamPlan steam_route(const RemovalCandidate& game, const std::optional<StartedRemoval>& started,
                      const RemovalContext& context) {
  SteamPlan found{.running = steam::steam_running(),
                  .cef_available = steam::cef_available(context.cef)};
  const bool finishing = started && is_same_game(started->game, game);
  for (steam::ShortcutLocation& location :
       steam::locate_lutris_shortcuts(context.steam_root, game.id)) {
    // A removal cut short finishes only the shortcut it found: one found by a reused Lutris id
    // now launches another game.
    if (finishing && started->shortcut_appid != location.app_id) {
      found.notes.push_back("The Steam shortcut of Lutris id " + std::to_string(game.id) +
                            " belongs to another game now; it was left alone");
      continue;
    }
    found.shortcuts.push_back(std::move(location));
  }
  if (found.shortcuts.empty()) return found;
  found.signed_in_user = steam::signed_in_user_folder(context.steam_root);
  // The running client removes the shortcut of the account it serves, by that shortcut's id.
  const auto served = std::ranges::find_if(found.shortcuts, [&](const auto& location) {
    return user_folder_of(location) == found.signed_in_user;
  });
  found.shortcut_appid =
      (served != found.shortcuts.end() ? *served : found.shortcuts.front()).app_id;
  found.cleanup_via = steam::choose_cleanup_via(found.running, found.cef_available);
  return found;
}

core::Result<void> clean_steam_entries(const RemovalPlan& plan, const RemovalContext& context,
                                       RemovalOutcome& outcome) {
  const auto& appid = plan.steam.shortcut_appid;
  const auto& route = plan.steam.cleanup_via;
  if (!appid || !route) return {};
  switch (*route) {
    case steam::CleanupRoute::disk:
      return clean_on_disk(plan, std::nullopt, outcome);
    case steam::CleanupRoute::steam_ui:
      // The other accounts' files are not the running client's: they are cleaned on disk. Where
      // it is not known which account it serves, its own files are cleaned too, of what the
      // client itself has already let go.
      if (serves_a_shortcut(plan.steam)) TRY(clean_live(*appid, context.cef, outcome));
      return clean_on_disk(plan, plan.steam.signed_in_user, outcome);
  }
  return {};
}

}  // namespace tarnwick::removal

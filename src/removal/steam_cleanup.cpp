#include "removal/steam_cleanup.h"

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

core::Result<void> clean_on_disk(const RemovalReport& report, const std::string& steam_root,
                                 RemovalOutcome& outcome) {
  // Looked up again: the file may have changed since the plan.
  auto location = steam::locate_lutris_shortcut(steam_root, report.lutris_id);
  if (!location || location->app_id != report.shortcut_appid) {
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
  for (std::string& line : steam::clean_collections_on_disk(config_dir, report.shortcut_appid)) {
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

void steam_route(RemovalReport& report, const RemovalContext& context) {
  report.steam_running = steam::steam_running();
  report.steam_cef_available = steam::cef_available(context.cef);
  auto location = steam::locate_lutris_shortcut(context.steam_root, report.lutris_id);
  if (!location) return;
  // A removal cut short finishes only the shortcut it found: one found by a reused Lutris id
  // now launches another game.
  const auto& started = context.started;
  if (started && is_same_game(started->game, game_of(report)) &&
      started->shortcut_appid != location->app_id) {
    report.notes.push_back("The Steam shortcut of Lutris id " + std::to_string(report.lutris_id) +
                           " belongs to another game now; it was left alone");
    return;
  }
  report.shortcut_appid = location->app_id;
  report.steam_cleanup_via =
      steam::choose_cleanup_via(report.steam_running, report.steam_cef_available);
  report.would_delete.push_back({.path = location->vdf_path, .kind = DeleteKind::steam_shortcut});
}

core::Result<void> clean_steam_entries(const RemovalReport& report, const RemovalContext& context,
                                       RemovalOutcome& outcome) {
  if (!report.shortcut_appid || !report.steam_cleanup_via) return {};
  switch (*report.steam_cleanup_via) {
    case steam::CleanupRoute::disk:
      return clean_on_disk(report, context.steam_root, outcome);
    case steam::CleanupRoute::steam_ui:
      return clean_live(*report.shortcut_appid, context.cef, outcome);
  }
  return {};
}

}  // namespace tarnwick::removal

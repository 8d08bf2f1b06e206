/*
 * Builds the one JSON report and the exit status of a removal from its plan and, after an
 * execution, its outcome. `to_json` lays out the game's identity and the plan's lists, takes "ok"
 * and "error" from `error_of` and the notes from `notes_of`. A refusal wins over an execution
 * failure, both in the error text and in the exit status. `no_plan_json` covers a slug for which
 * no plan could be made.
 */
#include "removal/removal_report.h"

#include <string>
#include <vector>

namespace tarnwick::removal {
namespace {

using core::Json;

// Added to every dry run without a refusal, and to a dry run refused only because Steam is
// unreachable.
constexpr const char* kDryRunNote = "Dry-run only: pass --execute to delete";

Json to_json(const DeleteItem& item) {
  return Json{{"path", item.path}, {"kind", wire_text(item.kind)}};
}

Json to_json(const BlockedFolder& folder) {
  return Json{
      {"path", folder.path}, {"reason", folder.reason.message()}, {"keepers", folder.keepers}};
}

template <class Item>
Json json_array(const std::vector<Item>& items) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json array = Json::array();
  for (const Item& item : items) array.push_back(to_json(item));
  return array;
}

Json route_json(const std::optional<steam::CleanupRoute>& route) {
  // An absent route is written as null, so "steamCleanupVia" is in every report.
  return route ? Json(wire_text(*route)) : Json(nullptr);
}

/// The notes in their order: the plan's, then those of the dry run or of the execution.
std::vector<std::string> notes_of(const Removal& removal) {
  const RemovalPlan& plan = removal.plan;
  // The plan's Steam notes always come first; the notes for the mode are appended after them.
  std::vector<std::string> notes = plan.steam.notes;
  const bool dry_run = removal.mode == RemovalMode::dry_run;
  if (plan.refusal) {
    // A dry run only Steam refuses still says how the removal goes once Steam is quit.
    if (dry_run && plan.refusal->status == core::ExitStatus::steam_unreachable)
      notes.push_back(kDryRunNote);
  } else if (dry_run) {
    // The live-update note appears only for the steam_ui route, and always before the dry-run
    // note.
    if (plan.steam.cleanup_via == steam::CleanupRoute::steam_ui)
      notes.push_back("Steam is running, so shortcut/collections will be updated live via CEF");
    notes.push_back(kDryRunNote);
  } else if (removal.outcome) {
    // Notes gathered before a failure say what was already changed (collections edited live).
    notes.insert(notes.end(), removal.outcome->notes.begin(), removal.outcome->notes.end());
    // After a failure the outcome's notes are still reported, but the success note is left out.
    if (!removal.outcome->failure) notes.push_back("Removed Lutris wine game from device");
  }
  return notes;
}

/// Why the removal did not or may not go through: the refusal, or the execution's failure.
std::optional<std::string> error_of(const Removal& removal) {
  // A refused plan is never executed, so its message is the only error such a removal can have.
  if (removal.plan.refusal) return removal.plan.refusal->message;
  if (removal.outcome && removal.outcome->failure) return removal.outcome->failure->message();
  return std::nullopt;
}

}  // namespace

Json to_json(const Removal& removal) {
  const RemovalPlan& plan = removal.plan;
  const RemovalCandidate& game = plan.game;
  const std::optional<std::string> error = error_of(removal);
  std::vector<std::string> install_dirs;
  // The single optional install folder becomes a list of zero or one entries.
  if (game.install_dir) install_dirs.push_back(*game.install_dir);
  // "ok" is true exactly when `error_of` found no refusal and no failure.
  return Json{{"ok", !error},
              {"slug", game.slug},
              {"name", game.name},
              {"lutrisId", game.id},
              {"prefix", core::optional_json(game.prefix)},
              {"installDirs", install_dirs},
              {"yamlPath", core::optional_json(game.yaml_path)},
              {"blocked", json_array(plan.blocked)},
              {"keepers", plan.keepers},
              {"wouldDelete", json_array(plan.would_delete)},
              {"error", core::optional_json(error)},
              {"shortcutAppid", core::optional_json(plan.steam.shortcut_appid)},
              {"steamRunning", plan.steam.running},
              {"steamCefAvailable", plan.steam.cef_available},
              {"steamCleanupVia", route_json(plan.steam.cleanup_via)},
              {"notes", notes_of(removal)},
              {"deleted", removal.outcome ? json_array(removal.outcome->deleted) : Json::array()}};
}

Json no_plan_json(const std::string& slug, const core::Error& error) {
  Json report{{"error", error.message()}, {"ok", false}};
  // For unread_games the report carries only "error" and "ok", as the test of an unreadable
  // database expects.
  if (error.kind() != core::ErrorKind::unread_games) report["slug"] = slug;
  return report;
}

core::ExitStatus exit_status(const Removal& removal) {
  // The refusal's own status passes through unchanged, for example steam_unreachable.
  if (removal.plan.refusal) return removal.plan.refusal->status;
  if (removal.outcome && removal.outcome->failure) return core::ExitStatus::failure;
  return core::ExitStatus::success;
}

}  // namespace tarnwick::removal

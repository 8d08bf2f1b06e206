#include "removal/removal_execution.h"

#include <algorithm>

#include "core/paths.h"
#include "core/record_folder.h"
#include "core/unique_fd.h"
#include "core/watched_child.h"
#include "lutris/game_database.h"
#include "removal/lutris_traces.h"
#include "removal/started_removal.h"
#include "removal/steam_cleanup.h"
#include "storage/answering_volumes.h"

namespace tarnwick::removal {
namespace {

/// The folder as the safety rule judges it right before its deletion, or why it must stay.
core::Result<storage::JudgedFolder> judge_now(const DeleteItem& folder,
                                              const RemovalContext& context) {
  auto judged = context.safety.judge(folder.path);
  if (!judged) return core::fail("Refusing unsafe path at execute time: " + folder.path);
  if (auto unmounted = context.safety.unmounted_storage(folder.path)) {
    return core::fail("Cannot delete " + folder.path + ": " + unmounted->key +
                      " is not mounted at " + unmounted->mount_path);
  }
  return *judged;
}

std::unexpected<core::Error> missing_folder_failure(const DeleteItem& folder,
                                                    const RemovalContext& context) {
  return core::fail("Cannot delete " + folder.path + ": path not found (is the " +
                    context.safety.storage_key(folder.path).value_or("storage") + " mount live?)");
}

/// Keeps the record of the started removal up to date; without a folder for records, nothing.
class StartedRecord {
 public:
  StartedRecord(const RemovalPlan& plan, const RemovalContext& context) {
    if (context.started_dir.empty()) return;
    removal_.game = plan.game;
    removal_.shortcut_appid = plan.steam.shortcut_appid;
    // Only a record of this very game carries over; another game's stays for its own rerun.
    if (plan.started && is_same_game(plan.started->game, removal_.game)) {
      removal_.reached = plan.started->reached;
      removal_.record = plan.started->record;
    } else {
      removal_.record = core::next_record_path(context.started_dir);
    }
  }

  core::Result<void> write() const {
    if (removal_.record.empty()) return {};
    if (auto written = record_started_removal(removal_); !written) {
      return std::unexpected(
          written.error().prefixed("Cannot record the removal in " + removal_.record + ": "));
    }
    return {};
  }

  /// Whether an earlier run of this removal had begun deleting the folder.
  bool was_reached(const std::string& folder) const {
    return std::ranges::find(removal_.reached, folder) != removal_.reached.end();
  }

  core::Result<void> reach(const std::string& folder) {
    if (was_reached(folder)) return {};
    removal_.reached.push_back(folder);
    return write();
  }

  void forget() const {
    if (!removal_.record.empty()) forget_started_removal(removal_.record);
  }

  bool reached_any() const { return !removal_.reached.empty(); }

 private:
  StartedRemoval removal_;
};

/// Deletes the judged folder; on a share in a watched child.
core::Result<void> delete_folder(const storage::JudgedFolder& judged,
                                 const RemovalContext& context) {
  const auto remove = [&] { return storage::delete_judged_folder(judged); };
  if (!context.shares.contains(judged.key)) return remove();
  return core::run_watched(remove, storage::kShareIdleLimit, judged.key + " stopped responding");
}

core::Result<void> remove_folders(const RemovalPlan& plan, const RemovalContext& context,
                                  StartedRecord& record, RemovalOutcome& outcome) {
  for (const DeleteItem& item : plan.would_delete) {
    if (!is_folder(item.kind)) continue;
    const storage::JudgedFolder judged = TRY(judge_now(item, context));
    if (!core::entry_exists(context.safety.dead(), judged.resolved())) {
      // Gone because an earlier run of this removal deleted it, or deleted by hand below a
      // root that is there; below a missing root (a card out) it may only be out of reach,
      // which stops the removal.
      if (record.was_reached(item.path)) {
        outcome.deleted.push_back(item);
      } else if (context.safety.root_is_present(item.path)) {
        outcome.notes.push_back("Already gone: " + item.path);
      } else {
        return missing_folder_failure(item, context);
      }
      continue;
    }
    TRY(record.reach(item.path));
    if (context.before_folder_delete) TRY(context.before_folder_delete(item));
    // The place judged is the place deleted, reached from its root without following a link.
    if (auto removed = delete_folder(judged, context); !removed) {
      return std::unexpected(removed.error().prefixed("Failed to delete " + item.path + ": "));
    }
    outcome.deleted.push_back(item);
  }
  return {};
}

core::Result<void> remove_rows(const RemovalCandidate& game, const RemovalContext& context,
                               RemovalOutcome& outcome) {
  const lutris::RowRemoval removal = TRY(lutris::delete_game_rows(
      context.lutris.db_path, {.id = game.id, .slug = game.slug, .configpath = game.configpath}));
  if (removal == lutris::RowRemoval::another_game) {
    outcome.notes.push_back("Lutris id " + std::to_string(game.id) +
                            " belongs to another game now; its rows were left alone");
    return {};
  }
  outcome.deleted.push_back(
      {.path = "lutris db id=" + std::to_string(game.id), .kind = DeleteKind::lutris_db});
  return {};
}

core::Result<void> remove_game_file(const RemovalCandidate& game, RemovalOutcome& outcome) {
  if (!game.yaml_path || !core::is_existing_file(*game.yaml_path)) return {};
  if (::unlink(game.yaml_path->c_str()) != 0) {
    return core::fail("Failed to delete " + *game.yaml_path + ": " +
                      core::system_error_text(errno));
  }
  outcome.deleted.push_back({.path = *game.yaml_path, .kind = DeleteKind::yaml});
  return {};
}

/// The steps in their order, up to the first failure. No step throws: the libraries they call
/// turn their exceptions into errors where they are called (core/json_parse, steam/cef_client),
/// or are used only in forms that cannot throw (std::filesystem with an error_code; nlohmann's
/// JSON looked into after its type is checked, and written from parsed text or with invalid
/// UTF-8 replaced). Memory running out ends the program as a kill would, and the record lets a
/// rerun finish the removal.
core::Result<void> run_steps(const RemovalPlan& plan, const RemovalContext& context,
                             StartedRecord& record, RemovalOutcome& outcome) {
  TRY(record.write());
  TRY(remove_folders(plan, context, record, outcome));
  TRY(remove_rows(plan.game, context, outcome));
  TRY(remove_game_file(plan.game, outcome));
  TRY(remove_lutris_traces(plan, context.lutris, outcome));
  return clean_steam_entries(plan, context, outcome);
}

}  // namespace

RemovalOutcome execute_removal(const RemovalPlan& plan, const RemovalContext& context) {
  RemovalOutcome outcome;
  StartedRecord record(plan, context);
  if (auto done = run_steps(plan, context, record, outcome); !done) {
    outcome.failure = std::move(done).error();
  }
  // A failure before any deletion began leaves nothing to finish.
  if (!outcome.failure || !record.reached_any()) record.forget();
  return outcome;
}

}  // namespace tarnwick::removal

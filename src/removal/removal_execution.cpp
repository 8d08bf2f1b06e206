#include "removal/removal_execution.h"

#include <algorithm>
#include <exception>

#include "core/paths.h"
#include "core/record_folder.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "lutris/sqlite_database.h"
#include "removal/started_removal.h"
#include "removal/steam_cleanup.h"

namespace tarnwick::removal {
namespace {

/// The folder as the safety rule judges it right before its deletion, or why it must stay.
std::expected<storage::JudgedFolder, std::string> judge_now(const DeleteItem& folder,
                                                            const RemovalContext& context) {
  auto judged = context.safety.judge(folder.path);
  if (!judged) return std::unexpected("Refusing unsafe path at execute time: " + folder.path);
  if (auto unmounted = context.safety.unmounted_storage(folder.path)) {
    return std::unexpected("Cannot delete " + folder.path + ": " + unmounted->key +
                           " is not mounted at " + unmounted->mount_path);
  }
  return *judged;
}

std::string missing_folder_failure(const DeleteItem& folder, const RemovalContext& context) {
  return "Cannot delete " + folder.path + ": path not found (is the " +
         context.safety.storage_key(folder.path).value_or("storage") + " mount live?)";
}

/// Keeps the record of the started removal up to date; without a folder for records, nothing.
class StartedRecord {
 public:
  StartedRecord(const RemovalReport& report, const RemovalContext& context) {
    if (context.started_dir.empty()) return;
    removal_.game = game_of(report);
    removal_.shortcut_appid = report.shortcut_appid;
    // Only a record of this very game carries over; another game's stays for its own rerun.
    if (context.started && is_same_game(context.started->game, removal_.game)) {
      removal_.reached = context.started->reached;
      removal_.record = context.started->record;
    } else {
      removal_.record = core::next_record_path(context.started_dir);
    }
  }

  std::optional<std::string> write() const {
    if (removal_.record.empty()) return std::nullopt;
    if (auto written = record_started_removal(removal_); !written) {
      return "Cannot record the removal in " + removal_.record + ": " + written.error();
    }
    return std::nullopt;
  }

  /// Whether an earlier run of this removal had begun deleting the folder.
  bool was_reached(const std::string& folder) const {
    return std::ranges::find(removal_.reached, folder) != removal_.reached.end();
  }

  std::optional<std::string> reach(const std::string& folder) {
    if (was_reached(folder)) return std::nullopt;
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

std::optional<std::string> remove_folders(const RemovalReport& report,
                                          const RemovalContext& context, StartedRecord& record,
                                          RemovalOutcome& outcome) {
  for (const DeleteItem& item : report.would_delete) {
    if (item.kind != "prefix" && item.kind != "install") continue;
    auto judged = judge_now(item, context);
    if (!judged) return judged.error();
    if (!core::entry_exists(judged->resolved())) {
      // Gone because an earlier run of this removal deleted it, or missing for a reason of
      // its own (a volume not mounted), which stops the removal before anything is deleted.
      if (!record.was_reached(item.path)) return missing_folder_failure(item, context);
      outcome.deleted.push_back(item);
      continue;
    }
    if (auto failure = record.reach(item.path)) return failure;
    if (context.before_folder_delete) context.before_folder_delete(item);
    // The place judged is the place deleted, reached from its root without following a link.
    if (auto removed = storage::delete_judged_folder(*judged); !removed) {
      return "Failed to delete " + item.path + ": " + removed.error();
    }
    outcome.deleted.push_back(item);
  }
  return std::nullopt;
}

/// Whether the row with the report's id is still the planned game's, and not a game Lutris
/// gave the id to since.
std::expected<bool, std::string> row_is_the_game(lutris::SqliteDatabase& database,
                                                 const RemovalReport& report) {
  auto statement = database.prepare("SELECT slug, configpath FROM games WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  statement->bind(1, report.lutris_id);
  switch (statement->step()) {
    case lutris::SqliteStatement::Step::error:
      return std::unexpected(database.last_error());
    case lutris::SqliteStatement::Step::done:
      return true;  // gone already: nothing of another game
    case lutris::SqliteStatement::Step::row:
      break;
  }
  return core::trim(statement->text(0).value_or("")) == report.slug &&
         statement->text(1).value_or("") == report.configpath;
}

/// Each statement commits on its own, as Lutris itself deletes a game.
std::optional<std::string> remove_rows(const RemovalReport& report, const RemovalContext& context,
                                       RemovalOutcome& outcome) {
  auto database = lutris::SqliteDatabase::open_read_write(context.db_path);
  if (!database) return database.error();
  auto ours = row_is_the_game(*database, report);
  if (!ours) return ours.error();
  if (!*ours) {
    outcome.notes.push_back("Lutris id " + std::to_string(report.lutris_id) +
                            " belongs to another game now; its rows were left alone");
    return std::nullopt;
  }
  for (const char* sql :
       {"DELETE FROM games_categories WHERE game_id = ?1", "DELETE FROM games WHERE id = ?1"}) {
    if (auto done = database->execute(sql, report.lutris_id); !done) return done.error();
  }
  outcome.deleted.push_back(
      {.path = "lutris db id=" + std::to_string(report.lutris_id), .kind = "lutris-db"});
  return std::nullopt;
}

std::optional<std::string> remove_game_file(const RemovalReport& report, RemovalOutcome& outcome) {
  if (!report.yaml_path || !core::is_existing_file(*report.yaml_path)) return std::nullopt;
  if (::unlink(report.yaml_path->c_str()) != 0) {
    return "Failed to delete " + *report.yaml_path + ": " + core::system_error_text(errno);
  }
  outcome.deleted.push_back({.path = *report.yaml_path, .kind = "yaml"});
  return std::nullopt;
}

/// The steps in their order, up to the first failure. A step that throws (memory running out, a
/// library's own error) fails like any other: what was deleted before it must still be reported.
std::optional<std::string> run_steps(const RemovalReport& report, const RemovalContext& context,
                                     StartedRecord& record, RemovalOutcome& outcome) {
  try {
    if (auto failure = record.write()) return failure;
    if (auto failure = remove_folders(report, context, record, outcome)) return failure;
    if (auto failure = remove_rows(report, context, outcome)) return failure;
    if (auto failure = remove_game_file(report, outcome)) return failure;
    return clean_steam_entries(report, context, outcome);
  } catch (const std::exception& error) {
    return std::string("Removal stopped by an unexpected error: ") + error.what();
  }
}

}  // namespace

RemovalOutcome execute_removal(const RemovalReport& report, const RemovalContext& context) {
  RemovalOutcome outcome;
  StartedRecord record(report, context);
  outcome.failure = run_steps(report, context, record, outcome);
  // A failure before any deletion began leaves nothing to finish.
  if (!outcome.failure || !record.reached_any()) record.forget();
  return outcome;
}

}  // namespace tarnwick::removal

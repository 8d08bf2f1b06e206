#include "removal/removal_execution.h"

#include <algorithm>

#include "core/paths.h"
#include "core/remove_tree.h"
#include "core/unique_fd.h"
#include "lutris/sqlite_database.h"
#include "migration/path_safety.h"
#include "removal/started_removal.h"
#include "removal/steam_cleanup.h"

namespace tarnwick::removal {
namespace {

using migration::clean_path;

/// Why the folder must not be deleted now, or nothing.
std::optional<std::string> folder_check(const DeleteItem& folder, const RemovalContext& context) {
  if (migration::is_windows_share(folder.path) ||
      !is_deletable_folder(folder.path, context.roots, context.mount_paths)) {
    return "Refusing unsafe path at execute time: " + folder.path;
  }
  auto key = removal_storage_key(folder.path, context.roots);
  if (key && needs_mount_check(*key) && !is_storage_mounted(*key, context.mount_paths)) {
    return "Cannot delete " + folder.path + ": " + *key + " is not mounted at " + context.mount_paths.at(*key);
  }
  return std::nullopt;
}

std::string missing_folder_failure(const DeleteItem& folder, const RemovalContext& context) {
  auto key = removal_storage_key(folder.path, context.roots);
  return "Cannot delete " + folder.path + ": path not found (is the " + key.value_or("storage") +
         " mount live?)";
}

/// Deletes the folder beneath the root that holds it, reaching it without following a link,
/// so a link swapped in after the checks cannot lead the deletion elsewhere.
std::optional<std::string> delete_folder(const DeleteItem& folder, const RemovalContext& context) {
  const auto* root = storage::root_of(folder.path, context.roots, clean_path);
  if (root == nullptr) return "Refusing unsafe path at execute time: " + folder.path;
  const std::string relative = clean_path(folder.path).substr(clean_path(root->second).size());
  auto removed = core::remove_tree_beneath(root->second, relative);
  if (!removed) return "Failed to delete " + folder.path + ": " + removed.error();
  return std::nullopt;
}

/// Keeps the record of the started removal up to date; without a folder for records, nothing.
class StartedRecord {
 public:
  StartedRecord(const RemovalReport& report, const std::string& dir) : dir_(dir) {
    if (dir_.empty()) return;
    if (auto earlier = read_started_removal(dir_, report.lutris_id)) {
      removal_.reached = std::move(earlier->reached);
    }
    removal_.plan = report;
  }

  std::optional<std::string> write() const {
    if (dir_.empty()) return std::nullopt;
    if (auto written = record_started_removal(dir_, removal_); !written) {
      return "Cannot record the removal in " + dir_ + ": " + written.error();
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
    if (!dir_.empty()) forget_started_removal(dir_, removal_.plan.lutris_id);
  }

  bool reached_any() const { return !removal_.reached.empty(); }

 private:
  std::string dir_;
  StartedRemoval removal_;
};

std::optional<std::string> remove_folders(const RemovalReport& report, const RemovalContext& context,
                                          StartedRecord& record, RemovalOutcome& outcome) {
  for (const DeleteItem& item : report.would_delete) {
    if (item.kind != "prefix" && item.kind != "install") continue;
    if (auto refusal = folder_check(item, context)) return refusal;
    if (!core::path_exists(item.path)) {
      // Gone because an earlier run of this removal deleted it, or missing for a reason of
      // its own (a volume not mounted), which stops the removal before anything is deleted.
      if (!record.was_reached(item.path)) return missing_folder_failure(item, context);
      outcome.deleted.push_back(item);
      continue;
    }
    if (auto failure = record.reach(item.path)) return failure;
    if (context.before_folder_delete) context.before_folder_delete(item);
    if (auto failure = delete_folder(item, context)) return failure;
    outcome.deleted.push_back(item);
  }
  return std::nullopt;
}

/// Each statement commits on its own, as Lutris itself deletes a game.
std::optional<std::string> remove_rows(const RemovalReport& report, const RemovalContext& context,
                                       RemovalOutcome& outcome) {
  auto database = lutris::SqliteDatabase::open_read_write(context.db_path);
  if (!database) return database.error();
  for (const char* sql : {"DELETE FROM games_categories WHERE game_id = ?1", "DELETE FROM games WHERE id = ?1"}) {
    if (auto done = database->execute(sql, report.lutris_id); !done) return done.error();
  }
  outcome.deleted.push_back({.path = "lutris db id=" + std::to_string(report.lutris_id), .kind = "lutris-db"});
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

}  // namespace

RemovalOutcome execute_removal(const RemovalReport& report, const RemovalContext& context) {
  RemovalOutcome outcome;
  StartedRecord record(report, context.started_dir);
  outcome.failure = record.write();
  if (!outcome.failure) outcome.failure = remove_folders(report, context, record, outcome);
  if (!outcome.failure) outcome.failure = remove_rows(report, context, outcome);
  if (!outcome.failure) outcome.failure = remove_game_file(report, outcome);
  if (!outcome.failure) outcome.failure = clean_steam_entries(report, context, outcome);
  // A failure before any deletion began leaves nothing to finish.
  if (!outcome.failure || !record.reached_any()) record.forget();
  return outcome;
}

}  // namespace tarnwick::removal

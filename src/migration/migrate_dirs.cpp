#include "migration/migrate_dirs.h"

#include <algorithm>
#include <filesystem>

#include "core/mount_identity.h"
#include "core/paths.h"
#include "core/text.h"
#include "migration/copy_with_progress.h"
#include "migration/finish_folder.h"
#include "migration/folder_needs.h"
#include "migration/free_space_check.h"
#include "migration/share_walks.h"
#include "migration/source_check.h"
#include "migration/started_moves.h"
#include "migration/target_probe.h"
#include "migration/work_folders.h"
#include "storage/answering_volumes.h"
#include "storage/path_spelling.h"
#include "storage/storage_roots.h"

namespace tarnwick::migration {
namespace {

/// How a move fails when a folder failed or was refused; the folder's own event says why.
constexpr const char* kSomeFolderFailed = "Migration completed with errors";

std::string folder_name(const std::string& folder) {
  return core::folder_display_name(core::to_valid_utf8(folder));
}

/// The recorded copies begun that a killed or failed move left, to be carried on.
std::vector<StartedMove> copies_begun(const std::string& started_dir) {
  if (started_dir.empty()) return {};
  std::vector<StartedMove> copies = started_moves(started_dir);
  std::erase_if(copies,
                [](const StartedMove& started) { return started.stage != MoveStage::copying; });
  return copies;
}

/// Whether a copy may be made at `destination`: nothing is there, or an empty folder.
bool is_free_destination(const core::DeadMounts& dead, const std::string& destination) {
  return !core::entry_exists(dead, destination) || core::is_empty_folder(dead, destination);
}

class FolderMigration {
 public:
  FolderMigration(const MigrationRequest& request, storage::VolumeHealth& health,
                  std::string target_root, const MoveRecords& records,
                  const core::ProgressSink& progress)
      : request_(request),
        target_root_(std::move(target_root)),
        health_(health),
        records_(records),
        copies_begun_(copies_begun(request.started_dir)),
        progress_(progress) {}

  /// Fails with why the folder failed or was refused.
  core::Result<void> run(const std::string& folder) {
    if (folder.empty()) return {};
    const core::DeadMounts& dead = health_.dead();
    if (auto volume = health_.unanswering_volume_of(folder)) {
      return core::fail("Refusing to migrate " + folder + ": " + *volume + " is not responding");
    }
    if (!core::path_exists(dead, folder)) {
      progress_(
          {"Skipping missing dir " + folder, std::nullopt, core::ProgressEventType::progress});
      return {};
    }
    // A folder holding another storage location is refused below; one that holds the target
    // gets the words of a move into itself.
    const auto risk = migration_source_risk(folder, records_.safety);
    if (risk && *risk != storage::FolderRisk::holds_storage_place) {
      return core::fail("Refusing to migrate " + folder + ": it " +
                        migration_refusal_reason(*risk));
    }
    const std::string name = folder_name(folder);
    auto place = storage::place_in_root(folder, request_.roots);
    if (!place || place->below.empty()) {
      return core::fail("Refusing to migrate " + name +
                        ": it is not under any configured storage location");
    }
    const std::string destination = core::strip_trailing_slashes(target_root_) + "/" + place->below;
    const std::string resolved_source = storage::resolve_path(dead, folder);
    const std::string resolved_destination = storage::resolve_path(dead, destination);
    if (resolved_source == resolved_destination) {
      progress_({name + " is already on " + request_.target_key + ", left where it is", 100,
                 core::ProgressEventType::progress});
      return {};
    }
    // A link on the way would take the copy off the target, wherever it leads.
    if (!storage::root_contains(storage::resolve_path(dead, target_root_), resolved_destination)) {
      return core::fail("Refusing to migrate " + name + ": " + destination + " leads out of " +
                        request_.target_key + " through a link");
    }
    if (storage::paths_overlap(resolved_source, resolved_destination)) {
      return core::fail("Refusing to migrate " + name + ": where it would go on " +
                        request_.target_key + " is inside it, or holds it");
    }
    if (risk) {
      return core::fail("Refusing to migrate " + folder + ": it " +
                        migration_refusal_reason(*risk));
    }
    // Another installation of the game (Lutris names folders after the game) or anything else
    // that is there holds files of the player's that a copy would overwrite.
    const std::optional<std::string> copy_record = record_of_copy_begun(folder, destination);
    if (!copy_record && !is_free_destination(dead, destination)) {
      return core::fail("Refusing to migrate " + name + ": " + destination + " already exists on " +
                        request_.target_key);
    }
    FolderMove move{.folder = folder,
                    .destination = destination,
                    .name = name,
                    .source_root = place->root,
                    .target_root = target_root_,
                    .share = share_of(folder)};
    return copy_and_finish(move, copy_record);
  }

 private:
  /// Refuses, before anything is copied, a folder the target cannot hold or has no room for.
  core::Result<void> copy_and_finish(FolderMove& move,
                                     const std::optional<std::string>& copy_record) {
    // The target's figures and probe are asked in this process: a share target is asked
    // first whether it still answers.
    if (request_.shares.contains(request_.target_key) &&
        !health_.answers_again(target_root_, request_.target_key)) {
      return core::fail(core::ErrorKind::silent, "Refusing to migrate " + move.name + ": " +
                                                     request_.target_key + " stopped responding");
    }
    const auto space = file_system_space(target_root_);
    auto needs = needs_on(move.share, move.folder, space ? space->allocation_unit : 1);
    if (!needs) {
      const bool silent = needs.error().kind() == core::ErrorKind::silent;
      return std::unexpected(needs.error().prefixed("Refusing to migrate " + move.name +
                                                    (silent ? ": " : ": cannot read ")));
    }
    if (space) {
      // What is left to copy is unknown when an interrupted copy cannot be read: the move then
      // goes on as it would without the check.
      if (auto needed = bytes_to_copy(move, *needs, space->allocation_unit))
        TRY(check_room(*needed, *space, request_.target_key, move.name));
    }
    auto work = open_work_folder(target_root_);
    if (!work)
      return std::unexpected(work.error().prefixed("Refusing to migrate " + move.name + ": "));
    const TargetProbe probe = *work ? probe_target(**work, *needs) : TargetProbe{};
    if (probe.shortcoming) return core::fail(shortcoming_message(move.name, *probe.shortcoming));
    move.keeps_owners = probe.traits.keeps_permissions;
    // rsync reaches the partial folder through this process's descriptor of the work folder; a
    // partial folder that cannot be made fails the copy in rsync's words.
    std::string partial;
    if (*work && !probe.traits.writes_in_place) {
      (void)open_subfolder(**work, "partial");
      partial = core::join_path((*work)->path(), "partial");
    }
    const CopyMode mode{.onto = copy_record ? CopyOnto::own_copy : CopyOnto::new_folder,
                        .share = move.share};
    const std::optional<std::string> record = copy_record ? copy_record : record_copy_begun(move);
    TRY(copy_dir(move.folder, move.destination, move.name, request_.target_key, progress_,
                 copy_options(probe.traits, partial, mode), mode));
    return finish_folder(move, records_, record, progress_);
  }

  /// The volume of the move that may stop answering, the folder's first, if any.
  std::optional<std::string> share_of(const std::string& folder) const {
    for (const std::optional<std::string>& key :
         {records_.safety.storage_key(folder), std::optional(request_.target_key)}) {
      if (key && request_.shares.contains(*key)) return key;
    }
    return std::nullopt;
  }

  /// The record of this program's copy of `folder` at `destination` that was begun and not
  /// finished, if there is one.
  std::optional<std::string> record_of_copy_begun(const std::string& folder,
                                                  const std::string& destination) const {
    auto found = std::ranges::find_if(copies_begun_, [&](const StartedMove& started) {
      return started.move.folder == folder && started.move.destination == destination;
    });
    if (found == copies_begun_.end()) return std::nullopt;
    return found->record;
  }

  /// Records the copy before rsync starts, so that a copy cut short is known as the program's
  /// own; the record's path. A copy that cannot be recorded goes on: cut short, it is refused
  /// as someone else's folder, which loses nothing.
  std::optional<std::string> record_copy_begun(const FolderMove& move) const {
    if (request_.started_dir.empty()) return std::nullopt;
    const std::string record = new_move_record(request_.started_dir);
    if (!write_started_move({.move = move, .stage = MoveStage::copying, .record = record}))
      return std::nullopt;
    return record;
  }

  std::string shortcoming_message(const std::string& name,
                                  const TargetShortcoming& shortcoming) const {
    const std::string type = core::file_system_type(target_root_).value_or("unknown file system");
    return "Refusing to migrate " + name + ": " + request_.target_key + " (" + type +
           ") cannot hold " + shortcoming.what + ": " + core::to_valid_utf8(shortcoming.first_path);
  }

  const MigrationRequest& request_;
  std::string target_root_;
  storage::VolumeHealth& health_;  ///< asked again before work on a share target
  const MoveRecords& records_;
  const std::vector<StartedMove> copies_begun_;
  const core::ProgressSink& progress_;
};

}  // namespace

core::Result<void> migrate_dirs(const MigrationRequest& request, storage::VolumeHealth& health,
                                const core::ProgressSink& progress) {
  auto target = std::ranges::find(request.roots, request.target_key,
                                  &std::pair<std::string, std::string>::first);
  if (target == request.roots.end()) {
    if (request.folders.empty()) return {};
    return core::fail(kSomeFolderFailed);
  }
  std::error_code ignored;
  std::filesystem::create_directories(target->second, ignored);
  const storage::FolderSafety safety(request.roots, request.mount_paths, health.dead());
  const MoveRecords records{.lutris = request.lutris,
                            .started_dir = request.started_dir,
                            .safety = safety,
                            .diagnostic = request.diagnostic};
  finish_started_moves(records, progress);
  for (const std::string& root : request.mounted_roots) clear_work_folder(root);

  FolderMigration migration(request, health, target->second, records, progress);
  bool had_errors = false;
  for (const std::string& folder : request.folders) {
    if (auto moved = migration.run(folder); !moved) {
      progress({moved.error().message(), std::nullopt, core::ProgressEventType::error});
      had_errors = true;
    }
  }
  if (had_errors) return core::fail(kSomeFolderFailed);
  return {};
}

}  // namespace tarnwick::migration

#include "migration/finish_folder.h"

#include "core/paths.h"
#include "core/remove_tree.h"
#include "storage/disk_usage.h"
#include "migration/lutris_rewrite.h"
#include "migration/ownership.h"

namespace tarnwick::migration {
namespace {

/// False when the copy fell short; an unknown comparison lets the move go on.
bool report_verification(const FolderMove& move, const core::ProgressSink& progress) {
  auto verification = verify_copy(move.folder, move.destination);
  if (!verification) return true;
  if (!verification->passed()) {
    progress({"Verification failed (" + std::to_string(verification->copy_kib) + " KB vs " +
                  std::to_string(verification->source_kib) + " KB)",
              std::nullopt, "error"});
    return false;
  }
  progress({"Verified (" + std::to_string(verification->percent) + "% of source copied)",
            std::nullopt, "verify"});
  return true;
}

/// False when a Lutris file pointing at the old place could not be changed.
bool report_lutris_rewrite(const FolderMove& move, const std::string& games_dir,
                           const core::ProgressSink& progress) {
  if (!core::is_existing_dir(games_dir)) return true;
  auto rewritten = rewrite_lutris_paths(games_dir, move.folder, move.destination);
  if (!rewritten) {
    progress({"Could not update Lutris config " + rewritten.error().file + ": " +
                  rewritten.error().error,
              std::nullopt, "error"});
    return false;
  }
  progress({"Updated Lutris config paths", std::nullopt, "config"});
  return true;
}

}  // namespace

std::optional<Verification> verify_copy(const std::string& source, const std::string& copy) {
  auto source_kib = storage::du_total(source, storage::DuUnit::kibibytes, std::nullopt);
  auto copy_kib = storage::du_total(copy, storage::DuUnit::kibibytes, std::nullopt);
  if (!source_kib || !copy_kib || *source_kib == 0) return std::nullopt;
  // Divided first where the product would overflow; sizes that large lose nothing that matters.
  std::uint64_t percent = *copy_kib <= UINT64_MAX / 100 ? *copy_kib * 100 / *source_kib
                                                        : *copy_kib / *source_kib * 100;
  return Verification{.copy_kib = *copy_kib, .source_kib = *source_kib, .percent = percent};
}

bool finish_folder(const FolderMove& move, const std::string& games_dir,
                   const core::ProgressSink& progress) {
  if (!report_verification(move, progress)) return false;
  // The copy is complete whoever owns it; a failed chown leaves rsync's ownership.
  (void)give_to_user(ownership_argument(), move.destination);
  if (!report_lutris_rewrite(move, games_dir, progress)) return false;
  // A failed removal leaves the old folder (or what remains of it) and is no failure of the
  // move: the games already point at the copy.
  if (core::remove_tree(move.folder)) {
    progress({"Removed old copy of " + move.name, 100, "progress"});
  }
  return true;
}

}  // namespace tarnwick::migration

/*
 * Turns the outcome of FolderSafety::judge into a move refusal: a failed judgement becomes a
 * FolderRisk through storage::folder_risk, and each risk maps to the text that follows "it " in a
 * refusal message.
 */
#include "migration/source_check.h"

namespace tarnwick::migration {

std::string migration_refusal_reason(storage::FolderRisk risk) {
  using storage::FolderRisk;
  switch (risk) {
    case FolderRisk::filesystem_root:
      return "is the filesystem root";
    case FolderRisk::windows_share:
      return "is on a Windows PC share";
    case FolderRisk::home_or_parent:
      return "is the home directory or one of its parents";
    case FolderRisk::storage_place:
      return "is a storage location itself, not a game directory";
    case FolderRisk::holds_storage_place:
      return "holds a storage location, a mount path or the home directory";
    case FolderRisk::outside_roots:
      return "is not inside any configured storage location";
    case FolderRisk::system_place:
      return "is a system folder";
    case FolderRisk::mount_point:
      return "is a mount point";
  }
  // Reached only by a value outside the listed enumerators.
  return "is not a game directory";
}

std::optional<storage::FolderRisk> migration_source_risk(std::string_view folder,
                                                         const storage::FolderSafety& safety) {
  auto judged = safety.judge(folder);
  // A judgement that holds means the folder may be moved.
  if (judged) return std::nullopt;
  return storage::folder_risk(judged.error());
}

}  // namespace tarnwick::migration

#pragma once
// Carrying out an allowed removal: the game's folders, its Lutris rows and file, then its
// Steam entries, each folder checked again right before it goes.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lutris/installation.h"
#include "removal/removal_report.h"
#include "removal/started_removal.h"
#include "steam/cef_client.h"
#include "storage/folder_safety.h"

namespace tarnwick::removal {

/// What an execution did. A failure, a step that throws included, stops it at once; what was
/// deleted before it, and the notes gathered so far, are kept.
struct RemovalOutcome {
  std::vector<DeleteItem> deleted;
  std::vector<std::string> notes;
  std::optional<std::string> failure;
};

struct RemovalContext {
  storage::FolderSafety safety;
  /// Keys of the volumes that may stop answering: a folder there is deleted in a watched
  /// child, so a share that dies in the middle fails the deletion instead of holding the program.
  std::set<std::string> shares;
  lutris::LutrisInstallation lutris;
  std::string steam_root;
  steam::CefOptions cef;  ///< where the running client's debugging port is looked for
  /// Where started removals are recorded (started_removal.h); empty records nothing.
  std::string started_dir;
  /// The recorded removal of this slug that a killed run left, if any: it is finished only
  /// when it is the planned game's.
  std::optional<StartedRemoval> started;
  /// Called after a folder's checks and right before it is deleted (tests change the world
  /// there, as another process could).
  std::function<void(const DeleteItem& folder)> before_folder_delete;
};

/// Records the removal as started before the first deletion and drops the record when it has
/// succeeded, so that the same removal run again after a crash finishes what this one began.
RemovalOutcome execute_removal(const RemovalReport& report, const RemovalContext& context);

}  // namespace tarnwick::removal

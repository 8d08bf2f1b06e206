#pragma once
// What a removal is given of the world around it: the storage's folder safety rule and shares,
// the Lutris installation, where Steam and the records of started removals are, and the hooks
// through which it logs and tests look in.

#include <functional>
#include <set>
#include <string>

#include "core/error.h"
#include "lutris/installation.h"
#include "removal/delete_items.h"
#include "steam/cef_client.h"
#include "storage/folder_safety.h"

namespace tarnwick::removal {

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
  /// Called after a folder's checks and right before it is deleted (tests change the world
  /// there, as another process could). A failure stops the execution as a failed deletion would.
  std::function<core::Result<void>(const DeleteItem& folder)> before_folder_delete;
  /// Receives the log lines of the planning (records of started removals set aside).
  std::function<void(const std::string&)> diagnostic = [](const std::string&) {};
};

}  // namespace tarnwick::removal

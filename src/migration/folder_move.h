#pragma once
// One folder's move as every step of it sees it: where it is, where its copy goes, and how
// its volumes are walked.

#include <optional>
#include <string>

namespace tarnwick::migration {

/// The folder and its copy, as `migrate_dirs` moves them.
struct FolderMove {
  std::string folder;        ///< the old place, as given
  std::string destination;   ///< the copy
  std::string name;          ///< the folder's name, for messages
  std::string source_root;   ///< the storage root that holds `folder`
  std::string target_root;   ///< the storage root the copy goes to
  bool keeps_owners = true;  ///< FAT and exFAT keep none, so the copy is not given to the user
  /// The id of a volume of the move that may stop answering (a share), if any: the walks over
  /// its folders then run watched (share_walks.h).
  std::optional<std::string> share;
};

}  // namespace tarnwick::migration

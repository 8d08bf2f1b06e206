#pragma once
// Copying one folder with rsync while its progress goes to the user interface.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/progress.h"
#include "migration/target_probe.h"

namespace tarnwick::migration {

/// rsync's options for a copy onto a target with `traits`: times and links kept, permissions
/// where the target keeps them, owner and group never (the user is given the copy after).
/// Files are written in place: no temporary file per file (whose rename and path checks cost
/// more than the copy of a small file), and so none left behind when the copy is killed. A
/// file cut short keeps a time that differs from its source's, so a copy started again
/// writes it anew; verification catches anything short. Where files cannot be written in
/// place, rsync writes them in `partial_dir` (an existing folder on the target's file system)
/// and renames them into place when whole.
/// A copy onto the program's own copy cut short also deletes there what the folder no longer
/// holds (files the game deleted since), or the copy would never verify.
enum class CopyOnto { new_folder, own_copy };

/// How one copy is made beyond the target's traits.
struct CopyMode {
  CopyOnto onto = CopyOnto::new_folder;
  /// The id of a volume of the copy that may stop answering (a share), if any: rsync then gets
  /// an I/O time limit (it keeps itself alive through long quiet checks), and its silence is
  /// limited too, since rsync can sleep for good reading from a dead share.
  std::optional<std::string> share;
};

std::vector<std::string> copy_options(const TargetTraits& traits, const std::string& partial_dir,
                                      const CopyMode& mode);

/// Copies the contents of `folder` into `destination` with rsync and `options`, sending
/// "progress" events as rsync reports them. Fails when rsync cannot start or fails, with the
/// text of the folder's "error" event ("rsync failed for <name>: <share> stopped responding"
/// when a share went silent); the source is never touched.
core::Result<void> copy_dir(const std::string& folder, const std::string& destination,
                            const std::string& name, const std::string& target_key,
                            const core::ProgressSink& progress,
                            const std::vector<std::string>& options, const CopyMode& mode);

}  // namespace tarnwick::migration

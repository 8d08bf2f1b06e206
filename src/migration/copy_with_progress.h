#pragma once
// Copying one folder with rsync while its progress goes to the user interface.

#include <string>

#include "core/progress.h"

namespace tarnwick::migration {

/// Copies the contents of `folder` into `destination` (permissions, times and links kept,
/// owner and group not), sending "progress" events as rsync reports them. On failure an
/// "error" event has been sent and false is returned; the source is never touched.
///
/// rsync writes each file under a temporary name in `partial_dir` (an existing folder on the
/// destination's file system) and renames it into place when complete, so a copy killed
/// outright leaves only whole files in the destination; a copy started again finishes it.
bool copy_dir(const std::string& folder, const std::string& destination, const std::string& name,
              const std::string& target_key, const core::ProgressSink& progress,
              const std::string& partial_dir);

}  // namespace tarnwick::migration

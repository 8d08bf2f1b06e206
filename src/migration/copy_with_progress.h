#pragma once
// Copying one folder with rsync while its progress goes to the user interface.

#include <string>

#include "core/progress.h"

namespace tarnwick::migration {

/// Copies the contents of `folder` into `destination` (permissions, times and links kept,
/// owner and group not), sending "progress" events as rsync reports them. On failure an
/// "error" event has been sent and false is returned; the source is never touched.
bool copy_dir(const std::string& folder, const std::string& destination, const std::string& name,
              const std::string& target_key, const core::ProgressSink& progress);

}  // namespace tarnwick::migration

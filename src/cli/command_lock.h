#pragma once
// The writer lock as the commands that change files take it.

#include <string>
#include <string_view>

#include "cli/commands.h"
#include "core/error.h"
#include "core/writer_lock.h"

namespace tarnwick::cli {

/// Waits up to 5 seconds for a running writer; the lock names this command by its words.
core::Result<core::WriterLock> lock_for_writing(std::string_view command, Words words);

}  // namespace tarnwick::cli

/*
 * Takes the writer lock in the storage config directory, naming it by the command word and every
 * word after it, and waits up to five seconds.
 */
#include "cli/command_lock.h"

#include "core/locations.h"

namespace tarnwick::cli {

core::Result<core::WriterLock> lock_for_writing(std::string_view command, Words words) {
  std::string described(command);
  for (const std::string& word : words) described += " " + word;
  return core::take_writer_lock(core::storage_config_dir(), described, std::chrono::seconds(5));
}

}  // namespace tarnwick::cli

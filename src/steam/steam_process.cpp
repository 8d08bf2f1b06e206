#include "steam/steam_process.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "core/process.h"

namespace tarnwick::steam {
namespace {

/// Whether pgrep finds a process of this program's real user: another user's process may call
/// itself anything, and Steam is only ours when it runs as us.
bool pgrep_finds(const std::string& match, const std::string& pattern) {
  const auto result =
      core::run_captured({"pgrep", "-U", std::to_string(::getuid()), match, pattern});
  return result && result->succeeded() && !result->out.empty();
}

}  // namespace

bool steam_running() {
  // The launcher may run under another name (a wrapper script, only the web helper left), so
  // a whole-command-line match backs up the exact name.
  return pgrep_finds("-x", "steam") || pgrep_finds("-f", "steam.sh|steamwebhelper|steam -");
}

}  // namespace tarnwick::steam

#include "steam/steam_process.h"

#include <string>
#include <vector>

#include "core/process.h"

namespace tarnwick::steam {
namespace {

bool pgrep_finds(const std::vector<std::string>& argv) {
  const auto result = core::run_captured(argv);
  return result && result->succeeded() && !result->out.empty();
}

}  // namespace

bool steam_running() {
  // The launcher may run under another name (a wrapper script, only the web helper left), so
  // a whole-command-line match backs up the exact name.
  return pgrep_finds({"pgrep", "-x", "steam"}) ||
         pgrep_finds({"pgrep", "-f", "steam.sh|steamwebhelper|steam -"});
}

}  // namespace tarnwick::steam

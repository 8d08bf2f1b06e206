#pragma once
// Whether the Steam client runs.

namespace tarnwick::steam {

/// True when `pgrep -x steam` finds a process, or else `pgrep -f` finds a command line
/// matching "steam.sh|steamwebhelper|steam -". A pgrep that cannot run finds nothing.
bool steam_running();

}  // namespace tarnwick::steam

#pragma once
// Whether the Steam client runs.

namespace tarnwick::steam {

/// True when `pgrep -x steam` finds a process, or else `pgrep -f` finds a command line
/// matching "steam.sh|steamwebhelper|steam -"; both look only at processes whose real user is
/// this program's. A pgrep that cannot run finds nothing.
bool steam_running();

}  // namespace tarnwick::steam

#pragma once
// The menu entries and desktop icons Lutris makes for a game: "net.lutris.<slug>-<id>.desktop"
// files whose Exec line runs lutris:rungameid/<id>. Left behind, such a file starts whatever
// game Lutris gives that id next.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lutris/installation.h"

namespace tarnwick::lutris {

/// The folders Lutris puts launchers in: the applications folder of its data folder (for the
/// Flatpak also the host's ~/.local/share/applications, where it writes menu entries), and the
/// desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop).
std::vector<std::string> launcher_folders(const LutrisInstallation& installation);

/// The launchers of the game `id` with `slug` in `folders` (see launches_game), in that order.
std::vector<std::string> find_game_launchers(const std::vector<std::string>& folders,
                                             std::string_view slug, std::int64_t id);

/// Whether `file` is a desktop entry whose Exec line runs lutris:rungameid/<id>.
bool launches_game(const std::string& file, std::int64_t id);

}  // namespace tarnwick::lutris

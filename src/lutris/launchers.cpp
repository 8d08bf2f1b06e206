/*
 * Finds the desktop entries Lutris leaves for a game. launcher_folders lists where to look, taking
 * the desktop folder from user-dirs.dirs when it names one. find_game_launchers builds the game's
 * file name in each folder and keeps a file only when launches_game finds an Exec line that
 * runs_game accepts, comparing each unquoted word with the game's run URL.
 */
#include "lutris/launchers.h"

#include <optional>

#include "core/file_io.h"
#include "core/locations.h"
#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::lutris {
namespace {

/// Far more than any desktop entry holds.
constexpr std::size_t kLauncherReadLimit = 1 << 20;

std::string home_or_empty() { return core::home_dir().value_or(""); }

/// The value of XDG_DESKTOP_DIR in user-dirs.dirs: "$HOME/..." or an absolute path, quoted.
std::optional<std::string> desktop_in_user_dirs(const std::string& config,
                                                const std::string& home) {
  auto text =
      core::read_text_limited(core::join_path(config, "user-dirs.dirs"), kLauncherReadLimit);
  if (!text) return std::nullopt;
  for (std::string_view rest = *text; !rest.empty();) {
    std::string line = core::trim(core::take_line(rest));
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
    // Skips comments and other keys; the size check rejects a bare XDG_DESKTOP_DIR=" whose one
    // quote would be both opening and closing.
    if (!line.starts_with(kKey) || !line.ends_with('"') || line.size() <= kKey.size()) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    // With home /h, "$HOME/Schreibtisch" becomes /h/Schreibtisch; a value neither home-based nor
    // absolute is passed over and the search goes on.
    if (value.starts_with("$HOME")) return home + value.substr(5);
    if (value.starts_with('/')) return value;
  }
  return std::nullopt;
}

/// A word of an Exec line without the quotes around it.
std::string_view unquoted(std::string_view word) {
  // Only a matching outer pair is removed, so 'lutris:rungameid/12' compares as the bare URL while
  // a lone or mismatched quote keeps the word from matching.
  if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') &&
      word.back() == word.front()) {
    word = word.substr(1, word.size() - 2);
  }
  return word;
}

/// Whether the Exec value runs the game: one of its words is lutris:rungameid/<id>, perhaps
/// followed by a launch configuration's name.
bool runs_game(std::string_view exec, const std::string& run_url) {
  while (!exec.empty()) {
    const std::size_t start = exec.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    exec.remove_prefix(start);
    const std::size_t end = exec.find_first_of(" \t");
    const std::string_view word = unquoted(exec.substr(0, end));
    // Whole-word comparison keeps lutris:rungameid/123 from counting for id 12, while the "/" form
    // accepts a named configuration such as lutris:rungameid/12/Windowed.
    if (word == run_url || word.starts_with(run_url + "/")) return true;
    exec = end == std::string_view::npos ? std::string_view() : exec.substr(end);
  }
  return false;
}

}  // namespace

std::vector<std::string> launcher_folders(const LutrisInstallation& installation) {
  const std::string home = home_or_empty();
  // find_game_launchers reports hits in this order: data applications folder, the host menu folder
  // for the Flatpak, then the desktop.
  std::vector<std::string> folders{core::join_path(installation.data_dir, "applications")};
  if (installation.flatpak) folders.push_back(core::join_path(home, ".local/share/applications"));
  folders.push_back(desktop_in_user_dirs(installation.user_config_dir, home)
                        .value_or(core::join_path(home, "Desktop")));
  return folders;
}

std::vector<std::string> find_game_launchers(const std::vector<std::string>& folders,
                                             std::string_view slug, std::int64_t id) {
  const std::string name =
      "net.lutris." + std::string(slug) + "-" + std::to_string(id) + ".desktop";
  std::vector<std::string> launchers;
  // A slug holding "/" names no file of these folders.
  if (slug.find('/') != std::string_view::npos) return launchers;
  for (const std::string& folder : folders) {
    std::string file = core::join_path(folder, name);
    // A file with the launcher's name is kept only if it still runs this id, so one edited to
    // start another game is left out.
    if (launches_game(file, id)) launchers.push_back(std::move(file));
  }
  return launchers;
}

bool launches_game(const std::string& file, std::int64_t id) {
  auto text = core::read_text_limited(file, kLauncherReadLimit);
  if (!text) return false;
  const std::string run_url = "lutris:rungameid/" + std::to_string(id);
  for (std::string_view rest = *text; !rest.empty();) {
    std::string_view line = core::take_line(rest);
    // Without this, the last word of a CRLF line would carry the CR and never equal the run URL.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Every Exec= line is checked; the URL in any other key, such as Name=, does not count.
    if (line.starts_with("Exec=") && runs_game(line.substr(5), run_url)) return true;
  }
  return false;
}

}  // namespace tarnwick::lutris

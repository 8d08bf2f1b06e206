#include "steam/shortcut_location.h"

#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "steam/shortcut_entries.h"
#include "steam/shortcuts_vdf.h"

namespace tarnwick::steam {
namespace {

std::optional<ShortcutLocation> find_in_file(const std::string& vdf_path,
                                             const std::string& game_id) {
  if (!core::is_existing_file(vdf_path)) return std::nullopt;
  auto root = read_shortcuts_vdf(vdf_path);
  if (!root) return std::nullopt;
  auto match = find_lutris_shortcut(*root, game_id);
  if (!match) return std::nullopt;
  return ShortcutLocation{vdf_path, std::move(match->key), match->app_id};
}

}  // namespace

std::optional<ShortcutLocation> locate_lutris_shortcut(const std::string& steam_root,
                                                       std::int64_t game_id) {
  const std::string game_id_text = std::to_string(game_id);
  std::error_code error;
  std::filesystem::directory_iterator users(core::join_path(steam_root, "userdata"), error);
  // A listing that fails part way ends the search as quietly as a missing userdata folder.
  for (; !error && users != std::filesystem::directory_iterator(); users.increment(error)) {
    const std::string vdf_path = users->path().string() + "/config/shortcuts.vdf";
    if (auto location = find_in_file(vdf_path, game_id_text)) return location;
  }
  return std::nullopt;
}

}  // namespace tarnwick::steam

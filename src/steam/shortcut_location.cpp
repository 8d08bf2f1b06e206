#include "steam/shortcut_location.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/regex.h"
#include "steam/shortcut_entries.h"
#include "steam/shortcuts_vdf.h"

namespace tarnwick::steam {
namespace {

/// A SteamID64 less this is the account id that names the account's userdata folder.
constexpr std::uint64_t kSteamIdBase = 76561197960265728ULL;

/// The account id of a SteamID64, as decimal text; nothing for another number.
std::optional<std::string> account_folder(std::string_view steam_id) {
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(steam_id.data(), steam_id.data() + steam_id.size(), id);
  if (error != std::errc() || end != steam_id.data() + steam_id.size() || id < kSteamIdBase)
    return std::nullopt;
  return std::to_string(id - kSteamIdBase);
}

}  // namespace

std::optional<ShortcutLocation> locate_in_shortcuts_file(const std::string& vdf_path,
                                                         std::int64_t game_id) {
  if (!core::is_existing_file(vdf_path)) return std::nullopt;
  auto root = read_shortcuts_vdf(vdf_path);
  if (!root) return std::nullopt;
  auto match = find_lutris_shortcut(*root, std::to_string(game_id));
  if (!match) return std::nullopt;
  return ShortcutLocation{vdf_path, std::move(match->key), match->app_id};
}

std::vector<ShortcutLocation> locate_lutris_shortcuts(const std::string& steam_root,
                                                      std::int64_t game_id) {
  std::vector<std::string> files;
  std::error_code error;
  std::filesystem::directory_iterator users(core::join_path(steam_root, "userdata"), error);
  // A listing that fails part way ends the search as quietly as a missing userdata folder.
  for (; !error && users != std::filesystem::directory_iterator(); users.increment(error)) {
    files.push_back(users->path().string() + "/config/shortcuts.vdf");
  }
  std::ranges::sort(files);
  std::vector<ShortcutLocation> locations;
  for (const std::string& file : files) {
    if (auto location = locate_in_shortcuts_file(file, game_id)) {
      locations.push_back(std::move(*location));
    }
  }
  return locations;
}

std::optional<std::string> signed_in_user_folder(const std::string& steam_root) {
  // "<steamid64>" { ... "MostRecent" "1" ... }: one block per account that signed in here.
  static const core::Regex kUser("\"(\\d+)\"\\s*\\{([^{}]*)\\}");
  static const core::Regex kMostRecent("\"MostRecent\"\\s*\"1\"");
  auto text = core::read_text_limited(core::join_path(steam_root, "config/loginusers.vdf"),
                                      core::kFileReadLimit);
  if (!text) return std::nullopt;
  for (const core::RegexMatch& user : kUser.find_all(*text)) {
    if (kMostRecent.find(*user.groups[1])) return account_folder(*user.groups[0]);
  }
  return std::nullopt;
}

}  // namespace tarnwick::steam

/*
 * Groups the Wine games by the last folder name of their prefix, falling back to the slug, then
 * the name, then "unknown". build_game_groups files each game into a PendingGroup in a std::map by
 * that key. It records the game's name, or its slug, and its install folder: the exe's folder when
 * one can be found, else the game's directory. finish_group then sets the title, the unique member
 * names, the dirs and one location for the group. The groups are stably sorted by lower-cased
 * title; since the map yields keys in byte order, equal titles stay in key order. size_bytes is
 * always left empty here.
 */
#include "lutris/game_groups.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::lutris {
namespace {

constexpr std::string_view kMixedLocation = "mixed";

/// A group while its games are gathered.
struct PendingGroup {
  std::string prefix;                     ///< of the game that created the group
  std::vector<std::string> name_entries;  ///< in game order, duplicates kept
  std::set<std::string> dirs;
};

// The runner must equal "wine" with ASCII upper case folded, so "WINE" passes while "wine-ge"
// fails on length.
bool is_wine_game(const LutrisGame& game) {
  constexpr std::string_view kWine = "wine";
  return game.runner && std::ranges::equal(*game.runner, kWine, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

/// The last folder name of a prefix path, ignoring trailing slashes.
std::string prefix_folder_name(std::string_view prefix) {
  std::string trimmed = core::strip_trailing_slashes(prefix);
  std::size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string group_key(const LutrisGame& game) {
  if (game.prefix) {
    // A prefix such as "/" leaves no folder name, so the key falls through to the slug or the
    // name.
    if (std::string folder = prefix_folder_name(*game.prefix); !folder.empty()) return folder;
  }
  if (game.slug) return *game.slug;
  return game.name.value_or("unknown");
}

std::optional<std::string> install_folder(const LutrisGame& game,
                                          const storage::CleanRoots& roots) {
  if (game.exe) {
    // An exe that yields no folder, such as "" or "/", falls back to the directory column, which
    // may itself be empty.
    if (auto folder = install_dir_for_exe(*game.exe, roots)) return folder;
  }
  return game.directory;
}

/// The one location holding every folder, "mixed" for two or more, "missing" for none.
std::string group_location(const std::set<std::string>& dirs, const storage::CleanRoots& roots) {
  std::set<std::string> locations;
  for (const std::string& dir : dirs) locations.insert(location_of(dir, roots));
  // "missing" does not count toward mixed. For example, {"missing", "sd"} has one real location,
  // so *begin() gives "missing", the smaller string, while {"internal", "missing"} gives
  // "internal".
  std::size_t real_locations = locations.size() - locations.count(std::string(kMissingLocation));
  if (real_locations >= 2) return std::string(kMixedLocation);
  return locations.empty() ? std::string(kMissingLocation) : *locations.begin();
}

std::string group_title(const PendingGroup& pending) {
  // name_entries keeps duplicates, so two games both named "Same" take the prefix folder as title.
  // A group always holds at least one entry, so front() is valid.
  if (pending.name_entries.size() == 1) return pending.name_entries.front();
  if (std::string folder = prefix_folder_name(pending.prefix); !folder.empty()) return folder;
  return pending.name_entries.front();
}

GameGroup finish_group(const std::string& key, const PendingGroup& pending,
                       const storage::CleanRoots& roots) {
  // The set removes duplicate names and orders them by bytes.
  std::set<std::string> unique_names(pending.name_entries.begin(), pending.name_entries.end());
  std::string location = group_location(pending.dirs, roots);
  return GameGroup{.key = key,
                   .title = group_title(pending),
                   .games = {unique_names.begin(), unique_names.end()},
                   .location = location,
                   .size_bytes = std::nullopt,
                   .mixed = location == kMixedLocation,
                   .dirs = {pending.dirs.begin(), pending.dirs.end()}};
}

}  // namespace

core::Json to_json(const GameGroup& group) {
  return core::Json{{"key", group.key},
                    {"title", group.title},
                    {"games", group.games},
                    {"location", group.location},
                    {"sizeBytes", core::optional_json(group.size_bytes)},
                    {"mixed", group.mixed},
                    {"dirs", group.dirs}};
}

std::vector<GameGroup> build_game_groups(const std::vector<LutrisGame>& games,
                                         const StorageRoots& storage_roots) {
  const storage::CleanRoots roots(storage_roots);
  std::map<std::string, PendingGroup> pending_groups;
  for (const LutrisGame& game : games) {
    if (!is_wine_game(game)) continue;
    // try_emplace builds a group only for a new key, so the prefix stored is the first game's.
    auto [entry, created] = pending_groups.try_emplace(group_key(game));
    PendingGroup& pending = entry->second;
    if (created) pending.prefix = game.prefix.value_or("");
    pending.name_entries.push_back(game.name ? *game.name : game.slug.value_or(""));
    if (auto folder = install_folder(game, roots)) pending.dirs.insert(std::move(*folder));
  }

  std::vector<GameGroup> groups;
  for (const auto& [key, pending] : pending_groups)
    groups.push_back(finish_group(key, pending, roots));
  std::vector<std::pair<std::string, GameGroup>> by_title;
  for (GameGroup& group : groups)
    by_title.emplace_back(core::to_lower(group.title), std::move(group));
  // Only the lower-cased title is compared, and stable_sort keeps the map's key order for equal
  // titles.
  std::ranges::stable_sort(by_title, {}, &std::pair<std::string, GameGroup>::first);
  groups.clear();
  for (auto& [title, group] : by_title) groups.push_back(std::move(group));
  return groups;
}

}  // namespace tarnwick::lutris

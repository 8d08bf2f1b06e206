/*
 * Keeps one JSON record per removal that was begun, so a later run can finish a removal that was
 * cut short. `record_started_removal` writes a record, `find_started_removals` reads every record
 * in a folder for one slug and checks each one with `record_fault`, `started_removal_of` picks the
 * record that matches the listed game, and `forget_started_removal` deletes it. Records that fail
 * their checks are renamed aside only when asked; otherwise they are just reported. What
 * `record_of` writes is exactly the set of keys that `removal_of` reads back.
 */
#include "removal/started_removal.h"

#include <algorithm>
#include <filesystem>

#include "core/file_io.h"
#include "core/json_members.h"
#include "core/json_output.h"
#include "core/paths.h"
#include "core/record_folder.h"
#include "lutris/game_files.h"

namespace tarnwick::removal {
namespace {

using core::Json;

// The runner is not written, so a record read back keeps the runner's default value.
Json record_of(const StartedRemoval& removal) {
  const RemovalCandidate& game = removal.game;
  return Json{{"lutrisId", game.id},
              {"slug", game.slug},
              {"name", game.name},
              {"configpath", game.configpath},
              {"prefix", core::optional_json(game.prefix)},
              {"installDir", core::optional_json(game.install_dir)},
              {"yamlPath", core::optional_json(game.yaml_path)},
              {"shortcutAppid", core::optional_json(removal.shortcut_appid)},
              {"reached", removal.reached}};
}

// A missing or non-array member gives an empty list, and entries that are not strings are dropped.
std::vector<std::string> strings_of(const Json& record, const char* key) {
  std::vector<std::string> texts;
  auto member = record.find(key);
  if (member == record.end() || !member->is_array()) return texts;
  for (const Json& text : *member) {
    if (text.is_string()) texts.push_back(text.get<std::string>());
  }
  return texts;
}

// Negative, fractional and oversized values all give nothing; for example, 4294967296 is above
// UINT32_MAX.
std::optional<std::uint32_t> appid_of(const Json& record) {
  auto appid = record.find("shortcutAppid");
  if (appid == record.end() || !appid->is_number_unsigned() || *appid > UINT32_MAX)
    return std::nullopt;
  return appid->get<std::uint32_t>();
}

/// The removal as recorded; nothing when the record lacks what identifies its game.
std::optional<StartedRemoval> removal_of(const Json& record, const std::string& path) {
  if (!record.is_object()) return std::nullopt;
  auto slug = core::string_member(record, "slug");
  auto configpath = core::string_member(record, "configpath");
  auto id = record.find("lutrisId");
  // A record needs a string slug, a string configpath and an integer lutrisId; any other member
  // may be missing.
  if (!slug || !configpath || id == record.end() || !id->is_number_integer()) return std::nullopt;
  RemovalCandidate game{.id = id->get<std::int64_t>(),
                        .slug = *slug,
                        .name = core::string_member(record, "name").value_or(*slug),
                        .configpath = *configpath,
                        .yaml_path = core::string_member(record, "yamlPath"),
                        .prefix = core::string_member(record, "prefix"),
                        .install_dir = core::string_member(record, "installDir")};
  return StartedRemoval{.game = std::move(game),
                        .shortcut_appid = appid_of(record),
                        .reached = strings_of(record, "reached"),
                        .record = path};
}

/// Why the record must not be carried out, or nothing.
std::optional<std::string> record_fault(const StartedRemoval& removal, const std::string& games_dir,
                                        const storage::FolderSafety& safety) {
  const RemovalCandidate& game = removal.game;
  std::vector<std::string> folders;
  // A recorded folder is checked with the same safety rule used when planning, so a record cannot
  // point a deletion outside a game folder.
  for (const auto& folder : {game.prefix, game.install_dir}) {
    if (!folder) continue;
    if (!safety.judge(*folder)) return "its folder " + *folder + " is not a game folder";
    folders.push_back(*folder);
  }
  // Each folder marked as reached must be one of the record's own folders, compared as exact
  // strings.
  for (const std::string& reached : removal.reached) {
    if (std::ranges::find(folders, reached) == folders.end())
      return "it names " + reached + " as begun";
  }
  // The game file is the one Lutris keeps for the configpath, a plain name in its folder.
  const bool plain_name = !game.configpath.empty() &&
                          game.configpath.find('/') == std::string::npos &&
                          game.configpath != "." && game.configpath != "..";
  // The game file must be exactly the path Lutris's rule gives for the configpath in this games
  // folder.
  if (game.yaml_path &&
      (!plain_name || *game.yaml_path != lutris::game_file_path(game.configpath, games_dir))) {
    return "its game file " + *game.yaml_path + " is not Lutris's file of " + game.configpath;
  }
  return std::nullopt;
}

std::optional<StartedRemoval> read_removal(const std::string& path) {
  // A record that cannot be read is skipped without any message.
  auto record = core::read_record(path);
  if (!record) return std::nullopt;
  return removal_of(*record, path);
}

std::string set_aside(const std::string& record, const std::string& why, bool rename_it) {
  // A dry run only reports the record; an execution renames it and names the new path in the
  // message.
  if (!rename_it) return "ignoring the removal record " + record + ": " + why;
  return "set aside the removal record " + record + " as " + core::set_aside_record(record) + ": " +
         why;
}

}  // namespace

bool is_same_game(const RemovalCandidate& a, const RemovalCandidate& b) {
  // The name and the folders are not compared, so a record whose folders differ still counts as
  // the same game.
  return a.id == b.id && a.slug == b.slug && a.configpath == b.configpath;
}

core::Result<void> record_started_removal(const StartedRemoval& removal) {
  std::error_code error;
  // A record path without a parent folder is written in the current folder.
  const std::string dir = core::parent_path(removal.record).value_or(".");
  std::filesystem::create_directories(dir, error);
  // When the folder cannot be made, the record is not written.
  if (error) return core::fail("cannot make " + dir + ": " + error.message());
  return core::replace_file(removal.record, core::to_json_text(record_of(removal)) + "\n");
}

FoundRemovals find_started_removals(const std::string& dir, const std::string& slug,
                                    const std::string& games_dir,
                                    const storage::FolderSafety& safety, bool set_aside_failed) {
  FoundRemovals found;
  for (const std::string& path : core::record_paths(dir)) {
    auto removal = read_removal(path);
    // Unreadable records and records for other slugs are passed over, not set aside.
    if (!removal || removal->game.slug != slug) continue;
    if (auto fault = record_fault(*removal, games_dir, safety)) {
      found.set_aside.push_back(set_aside(path, *fault, set_aside_failed));
    } else {
      found.removals.push_back(std::move(*removal));
    }
  }
  return found;
}

std::optional<StartedRemoval> started_removal_of(const std::string& slug,
                                                 const std::vector<RemovalCandidate>& inventory,
                                                 std::vector<StartedRemoval> removals) {
  // Only a Wine game with this slug counts as listed.
  auto listed = std::ranges::find_if(inventory, [&](const RemovalCandidate& game) {
    return game.runner == "wine" && game.slug == slug;
  });
  // With the game no longer listed, the first valid record in `record_paths` order is used; with
  // it listed, only a record for the same game can be chosen.
  auto chosen = listed == inventory.end()
                    ? removals.begin()
                    : std::ranges::find_if(removals, [&](const StartedRemoval& removal) {
                        return is_same_game(removal.game, *listed);
                      });
  // An empty list, or no record matching the listed game, gives nothing.
  if (chosen == removals.end()) return std::nullopt;
  return std::move(*chosen);
}

// Deletes the record file together with its leftovers.
void forget_started_removal(const std::string& record) { core::remove_file_and_leftovers(record); }

}  // namespace tarnwick::removal

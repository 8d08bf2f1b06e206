#include "removal/removal_inventory.h"

#include "core/file_io.h"
#include "core/paths.h"
#include "core/regex.h"
#include "core/text.h"
#include "lutris/game_files.h"
#include "lutris/sqlite_database.h"
#include "storage/path_spelling.h"

namespace tarnwick::removal {
namespace {

using storage::clean_path;

// Every row, not only the Wine games: a folder is only removed when no other game of any
// runner uses it.
constexpr std::string_view kGames =
    "SELECT id, slug, name, directory, configpath, runner FROM games";

enum Column { kId = 0, kSlug, kName, kDirectory, kConfigpath, kRunner };

/// Lutris writes these into game files as stand-ins for a prefix it fills in later.
bool is_real_prefix(std::string_view value) {
  return value != "$GAMEDIR" && !value.starts_with("_xXx");
}

std::optional<std::string> cleaned(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return clean_path(*path);
}

RemovalCandidate candidate_from_row(std::int64_t id, const lutris::SqliteStatement& row,
                                    const std::string& games_dir,
                                    const storage::StorageRoots& roots) {
  RemovalCandidate candidate{
      .id = id,
      .slug = core::trim(row.text(kSlug).value_or("")),
      .name = core::trim(row.text(kName).value_or("")),
      .directory = clean_path(row.text(kDirectory).value_or("")),
      .configpath = row.text(kConfigpath).value_or(""),
      .runner = row.text(kRunner).value_or(""),
  };
  RemovalGameFile file = read_removal_game_file(candidate.configpath, games_dir);
  candidate.yaml_path = std::move(file.yaml_path);
  candidate.exe = std::move(file.exe);
  candidate.prefix = file.prefix                   ? file.prefix
                     : candidate.directory.empty() ? std::nullopt
                                                   : std::optional(candidate.directory);
  if (candidate.exe) candidate.install_dir = removal_install_dir(*candidate.exe, roots);
  if (candidate.install_dir && candidate.prefix &&
      clean_path(*candidate.install_dir) == clean_path(*candidate.prefix)) {
    candidate.install_dir.reset();
  }
  return candidate;
}

}  // namespace

RemovalGameFile read_removal_game_file(const std::string& configpath,
                                       const std::string& games_dir) {
  if (configpath.empty()) return {};
  RemovalGameFile file{.yaml_path =
                           core::to_valid_utf8(lutris::game_file_path(configpath, games_dir))};
  auto text =
      core::read_text_limited(lutris::game_file_path(configpath, games_dir), core::kFileReadLimit);
  if (!text) return file;
  lutris::GameFileValues values = lutris::game_file_values(*text, is_real_prefix);
  file.exe = cleaned(values.exe);
  file.prefix = cleaned(values.prefix);
  return file;
}

std::optional<std::string> removal_install_dir(const std::string& exe,
                                               const storage::StorageRoots& roots) {
  static const core::Regex kDriveCFolder("(.*/drive_c/[^/]+/[^/]+)");
  if (exe.empty()) return std::nullopt;
  const std::string cleaned_exe = clean_path(exe);
  if (const auto* root = storage::root_of(cleaned_exe, roots, clean_path)) {
    const std::string cleaned_root = clean_path(root->second);
    std::string_view rest = std::string_view(cleaned_exe).substr(cleaned_root.size());
    while (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;  // the exe is the root itself
    return cleaned_root + "/" + std::string(rest.substr(0, rest.find('/')));
  }
  if (auto match = kDriveCFolder.find(cleaned_exe)) return clean_path(*match->groups[0]);
  return std::nullopt;
}

core::Result<std::vector<RemovalCandidate>> load_removal_inventory(
    const std::string& db_path, const std::string& games_dir, const storage::StorageRoots& roots) {
  if (!core::is_existing_file(db_path)) return core::fail("Lutris DB not found: " + db_path);
  lutris::SqliteDatabase database = TRY(lutris::SqliteDatabase::open_read_only(db_path));
  lutris::SqliteStatement statement = TRY(database.prepare(kGames));

  std::vector<RemovalCandidate> candidates;
  for (;;) {
    switch (statement.step()) {
      case lutris::SqliteStatement::Step::done:
        return candidates;
      case lutris::SqliteStatement::Step::error:
        return core::fail(database.last_error());
      case lutris::SqliteStatement::Step::row:
        break;
    }
    auto id = statement.integer(kId);
    if (!id) return core::fail("datatype mismatch: games.id is not an integer");
    candidates.push_back(candidate_from_row(*id, statement, games_dir, roots));
  }
}

}  // namespace tarnwick::removal

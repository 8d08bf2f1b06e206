#pragma once
// Lutris's per-game YAML files and the path rules that place a game's folder on a volume.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lutris/yaml_document.h"
#include "storage/storage_roots.h"

namespace tarnwick::lutris {

using storage::StorageRoots;

/// The location key of a folder that lies under no storage root.
inline constexpr std::string_view kMissingLocation = "missing";

struct GameFileValues {
  std::optional<std::string> exe;
  std::optional<std::string> prefix;
};

/// Whether a value found in a game file counts (a placeholder may not).
using ValueFilter = std::function<bool(std::string_view value)>;

/// `exe` and `prefix` of a game file's text as written (see game_section_values); a text that
/// is no YAML is read line by line instead: the first indented `exe:` and `prefix:` lines,
/// quotes stripped, a prefix value `accept_prefix` refuses passed over for a later line.
/// A text in the plain shape Lutris mostly writes is read without parsing it (see
/// read_plain_game_section), to the same values.
GameFileValues game_file_values(std::string_view text, const ValueFilter& accept_prefix);

/// game_file_values with the text always parsed.
GameFileValues parsed_game_file_values(std::string_view text, const ValueFilter& accept_prefix);

/// The values of `exe` and `prefix` in the `game` section of the first document, as Lutris
/// reads them; a null or non-scalar value, or a prefix `accept_prefix` refuses, is none.
GameFileValues game_section_values(const std::vector<YamlNode>& documents,
                                   const ValueFilter& accept_prefix);

/// The game file of `configpath`: "<configpath>.yml" joined to `games_dir` (an absolute name
/// replaces the folder).
std::string game_file_path(const std::string& configpath, const std::string& games_dir);

/// Takes every value.
bool any_value(std::string_view value);

/// `exe` and `prefix` of the file "<configpath>.yml" in `games_dir` (see game_file_values),
/// both cleaned (storage::clean_path). Neither value when the file is missing, unreadable, over
/// 64 MiB or not UTF-8.
GameFileValues read_game_file(const std::optional<std::string>& configpath,
                              const std::string& games_dir,
                              const ValueFilter& accept_prefix = any_value);

/// read_game_file of the game file at `file`.
GameFileValues read_game_file_at(const std::string& file, const ValueFilter& accept_prefix);

/// What stands for an install folder that neither a storage root nor drive_c tells.
enum class FolderFallback {
  exe_parent,  ///< the exe's parent folder, for listing and moving
  none,        ///< nothing: a removal deletes no folder it cannot tie to the game alone
};

/// The game's install folder: the first folder below the storage root holding the exe (see
/// storage::CleanRoots, the exe cleaned), else the folder two levels below drive_c, else
/// `fallback` (also for an exe that is a root itself).
std::optional<std::string> install_dir_for_exe(
    std::string_view exe, const storage::CleanRoots& roots,
    FolderFallback fallback = FolderFallback::exe_parent);

/// The key of the storage root holding `folder` (cleaned; see storage::CleanRoots), or
/// "missing".
std::string location_of(std::string_view folder, const storage::CleanRoots& roots);

}  // namespace tarnwick::lutris

#pragma once
// The files of a crash test's world: game folders with known contents, what Lutris points
// at, and a copy of the whole world to start every kill point from.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {

/// The game's executable inside each game folder.
inline constexpr const char* kGameExe = "drive_c/Game/game.exe";

/// Writes a game folder of a few megabytes (many small files, one large, a link, an empty
/// folder) with contents drawn from `seed`, and returns its tree.
Tree write_game_folder(const std::filesystem::path& folder, std::uint32_t seed);

/// Whether `folder` holds every entry of `manifest` as it should be (more is allowed).
bool holds_copy(const std::filesystem::path& folder, const Tree& manifest);

/// The regular files below `folder` (none when it does not exist).
std::size_t files_below(const std::filesystem::path& folder);

/// The "exe" of every Lutris game file, by file name without ".yml".
std::map<std::string, std::string> lutris_exes(const std::filesystem::path& games_dir);

/// SQLite's own integrity check of the database: "ok" when it is whole.
std::string database_check(Sandbox& sandbox, const std::filesystem::path& db_path);

/// A copy of some folders of the sandbox, put back in place of whatever a run left there.
class WorldCopy {
 public:
  WorldCopy(const Sandbox& sandbox, std::vector<std::filesystem::path> folders);
  WorldCopy(const WorldCopy&) = delete;
  WorldCopy& operator=(const WorldCopy&) = delete;
  void restore() const;

 private:
  std::filesystem::path root_;
  TempFolder copy_{"crash_world_"};
  std::vector<std::filesystem::path> folders_;
};

}  // namespace tarnwick::testing

/*
 * Builds and checks the files of a crash test's world. `write_game_folder` fills a folder from a
 * seeded generator and returns its tree, which `holds_copy` later compares against. `files_below`,
 * `lutris_exes` and `database_check` look at what a run left behind. `WorldCopy` copies chosen
 * sandbox folders when it is built, and `restore` puts them back before each kill point.
 */
#include "world_files.h"

#include <fstream>
#include <random>
#include <sstream>

#include "support/temp_dir.h"

namespace tarnwick::testing {

namespace fs = std::filesystem;

namespace {

std::string random_bytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  // Each byte is the low eight bits of one draw, so the same generator state always gives the same
  // bytes.
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

Tree write_game_folder(const fs::path& folder, std::uint32_t seed) {
  std::mt19937 random(seed);
  write_bytes(folder / kGameExe, "MZ" + random_bytes(random, 64 * 1024));
  // Draws happen in a fixed order, so a seed always gives the same folder. The 40 chunks spread
  // evenly over pack-0 to pack-3, ten in each.
  write_bytes(folder / "drive_c/Game/data/large.pak", random_bytes(random, 3 * 1024 * 1024));
  for (int index = 0; index < 40; ++index) {
    write_bytes(folder / ("drive_c/Game/pack-" + std::to_string(index % 4) + "/chunk-" +
                          std::to_string(index) + ".dat"),
                random_bytes(random, 24 * 1024 + random() % 4096));
  }
  fs::create_directories(folder / "drive_c/users/empty");
  // The relative target keeps the link valid after the folder is moved.
  fs::create_symlink("Game", folder / "drive_c/game-link");
  return tree_of(folder);
}

bool holds_copy(const fs::path& folder, const Tree& manifest) {
  const Tree tree = tree_of(folder);
  // Only the manifest's entries must match, so extra entries in `folder` never fail the check.
  for (const auto& [path, contents] : manifest) {
    auto found = tree.find(path);
    if (found == tree.end() || found->second != contents) return false;
  }
  return true;
}

std::size_t files_below(const fs::path& folder) {
  std::size_t files = 0;
  for (const auto& [path, contents] : tree_of(folder)) {
    // Entries recorded as "/" are not counted.
    if (contents != "/") ++files;
  }
  return files;
}

std::map<std::string, std::string> lutris_exes(const fs::path& games_dir) {
  std::map<std::string, std::string> exes;
  for (const auto& entry : fs::directory_iterator(games_dir)) {
    std::istringstream lines(read_file(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      if (auto at = line.find("exe: "); at != std::string::npos) {
        // Keyed by file stem, so foo.yml gives "foo". When a file has several "exe: " lines, the
        // last one wins.
        exes[entry.path().stem().string()] = line.substr(at + 5);
      }
    }
  }
  return exes;
}

std::string database_check(Sandbox& sandbox, const fs::path& db_path) {
  RunResult checked = sandbox.run_program("sqlite3", {db_path.string(), "PRAGMA integrity_check;"});
  std::string out = checked.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return checked.exit_code == 0 ? out : "sqlite3 failed: " + checked.err;
}

WorldCopy::WorldCopy(const Sandbox& sandbox, std::vector<fs::path> folders)
    : root_(sandbox.root()), folders_(std::move(folders)) {
  for (const fs::path& folder : folders_) {
    fs::copy(root_ / folder, copy_.path() / folder,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

void WorldCopy::restore() const {
  for (const fs::path& folder : folders_) {
    // The old tree is removed first so files a run created do not outlive the restore. A failed
    // removal throws rather than leave a mixed world.
    if (auto removed = remove_tree(root_ / folder); !removed)
      throw std::runtime_error(removed.error());
    fs::copy(copy_.path() / folder, root_ / folder,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

}  // namespace tarnwick::testing

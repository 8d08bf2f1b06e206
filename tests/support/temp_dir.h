#pragma once
// Fresh temporary folders for tests, and their removal without leaving anything behind.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tarnwick::testing {

/// Makes a new folder "<prefix>XXXXXX" under $TMPDIR (or /tmp) and returns its canonical path,
/// so that paths the program resolves compare equal to the ones a test builds.
/// Throws std::system_error when the folder cannot be made.
std::filesystem::path make_temp_dir(std::string_view prefix);

/// A folder from make_temp_dir that removes itself (remove_tree) when it goes out of scope, so
/// a test stopped by a failed assertion leaves nothing behind. A folder that cannot be removed
/// is reported as a test failure.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;

  const std::filesystem::path& path() const { return path_; }

 private:
  void remove() noexcept;

  std::filesystem::path path_;  ///< empty once moved from
};

/// Removes the folder and everything in it, first giving back the owner's permission bits on
/// every folder a test may have locked. Symbolic links are removed, never followed.
std::expected<void, std::string> remove_tree(const std::filesystem::path& root);

/// The whole file, bytes as they are. Throws std::runtime_error when it cannot be read, so a
/// test that expects a file stops right there.
std::string read_file(const std::filesystem::path& path);

/// A file's bytes and inode. Equal snapshots taken before and after a step show that the step
/// neither changed the file nor replaced it with a copy of itself.
struct FileSnapshot {
  std::string bytes;
  std::uint64_t inode = 0;
  bool operator==(const FileSnapshot&) const = default;
};

/// Throws std::runtime_error when the file cannot be read.
FileSnapshot snapshot_file(const std::filesystem::path& path);

/// Every file, folder and link below a folder, by relative path: file contents, "/" for a
/// folder, "-> target" for a link. Empty when the folder does not exist.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const std::filesystem::path& root);

}  // namespace tarnwick::testing

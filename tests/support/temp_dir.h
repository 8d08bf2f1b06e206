#pragma once
// Fresh temporary folders for tests, and their removal without leaving anything behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

/// Makes a new folder "<prefix>XXXXXX" under $TMPDIR (or /tmp) and returns its canonical path,
/// so that paths the program resolves compare equal to the ones a test builds.
/// Throws std::system_error when the folder cannot be made.
std::filesystem::path make_temp_dir(std::string_view prefix);

/// Removes the folder and everything in it, first giving back the owner's permission bits on
/// every folder a test may have locked. Symbolic links are removed, never followed.
std::expected<void, std::string> remove_tree(const std::filesystem::path& root);

/// The whole file, bytes as they are. Throws std::runtime_error when it cannot be read, so a
/// test that expects a file stops right there.
std::string read_file(const std::filesystem::path& path);

}  // namespace tarnwick::testing

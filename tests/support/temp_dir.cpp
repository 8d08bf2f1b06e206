/*
 * Makes uniquely named folders under TMPDIR or /tmp with mkdtemp and returns their canonical
 * paths. TempFolder owns one such folder and removes it through remove_tree when destroyed or
 * assigned over; a moved-from object holds an empty path and removes nothing. remove_tree first
 * adds the owner's bits on every folder, so that remove_all can list and unlink inside folders a
 * test locked. The read helpers throw on failure, and tree_of records each entry under its lexical
 * relative path.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

fs::path temp_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An unset TMPDIR and an empty one both fall back to /tmp.
  return tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
}

// Reading and unlinking need read, write and search permission on each folder; files need none.
void restore_folder_permissions(const fs::path& path) {
  std::error_code ignored;
  // symlink_status does not follow a link, so a link to a folder is left alone and no permissions
  // outside the tree change.
  if (fs::symlink_status(path, ignored).type() != fs::file_type::directory) return;
  // The folder is opened up before it is listed, since listing its entries needs read and search
  // permission on it.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator entry(path, ignored), end; entry != end; entry.increment(ignored)) {
    restore_folder_permissions(entry->path());
  }
}

}  // namespace

fs::path make_temp_dir(std::string_view prefix) {
  // mkdtemp overwrites the six trailing X's in place, so the pattern must be a writable string;
  // "tarnwick-stalling-" gives "/tmp/tarnwick-stalling-XXXXXX".
  std::string pattern = (temp_base() / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a folder like " + pattern);
  }
  return fs::canonical(pattern);
}

TempFolder::TempFolder(std::string_view prefix) : path_(make_temp_dir(prefix)) {}

TempFolder::~TempFolder() { remove(); }

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempFolder::remove() noexcept {
  // An empty path (moved from, or already removed) makes a second call do nothing.
  if (path_.empty()) return;
  if (auto removed = remove_tree(path_); !removed) ADD_FAILURE() << removed.error();
  path_.clear();
}

std::expected<void, std::string> remove_tree(const fs::path& root) {
  restore_folder_permissions(root);
  std::error_code error;
  fs::remove_all(root, error);
  if (error) return std::unexpected("cannot remove " + root.string() + ": " + error.message());
  return {};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FileSnapshot snapshot_file(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path.string());
  return {read_file(path), status.st_ino};
}

Tree tree_of(const fs::path& root) {
  Tree tree;
  // A missing root yields an empty tree rather than an iterator error.
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // lexically: fs::relative resolves links, which would file a link under its target's name
    const std::string relative = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "/";
    } else {
      tree[relative] = read_file(it->path());
    }
  }
  return tree;
}

}  // namespace tarnwick::testing

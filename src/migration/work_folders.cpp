#include "migration/work_folders.h"

#include <cstdio>
#include <filesystem>

#include "core/paths.h"
#include "core/remove_tree.h"

namespace tarnwick::migration {
namespace {

std::string work_folder(const std::string& root) { return core::join_path(root, kWorkFolderName); }

std::string removing_folder(const std::string& root) {
  return core::join_path(work_folder(root), "removing");
}

/// A name in the removing folder that no earlier deletion left.
std::string free_removing_path(const std::string& root) {
  std::string candidate;
  for (int number = 1; candidate.empty() || core::path_exists(candidate); ++number) {
    candidate = core::join_path(removing_folder(root), std::to_string(number));
  }
  return candidate;
}

}  // namespace

std::string probe_folder(const std::string& root) {
  return core::join_path(work_folder(root), "probe");
}

std::string partial_folder(const std::string& root) {
  return core::join_path(work_folder(root), "partial");
}

void make_partial_folder(const std::string& root) {
  std::error_code ignored;
  std::filesystem::create_directories(partial_folder(root), ignored);
}

void make_work_folder(const std::string& root) {
  std::error_code ignored;
  std::filesystem::create_directories(work_folder(root), ignored);
}

void clear_work_folder(const std::string& root) {
  const std::string folder = work_folder(root);
  if (core::path_exists(folder)) (void)core::remove_tree(folder);
}

core::Result<void> remove_old_copy(const std::string& folder, const std::string& root) {
  std::error_code error;
  std::filesystem::create_directories(removing_folder(root), error);
  const std::string moved = free_removing_path(root);
  const bool renamed = !error && std::rename(folder.c_str(), moved.c_str()) == 0;
  return core::remove_tree(renamed ? moved : folder);
}

}  // namespace tarnwick::migration

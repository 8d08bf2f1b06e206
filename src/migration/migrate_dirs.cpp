#include "migration/migrate_dirs.h"

#include <algorithm>
#include <filesystem>

#include "core/paths.h"
#include "core/text.h"
#include "migration/copy_with_progress.h"
#include "migration/finish_folder.h"
#include "migration/path_safety.h"

namespace tarnwick::migration {
namespace {

std::string folder_name(const std::string& folder) {
  return core::folder_display_name(core::to_valid_utf8(folder));
}

/// The first root whose path, with one trailing "/", prefixes the folder; and the rest.
std::optional<std::pair<std::string, std::string>> source_root_and_rest(const std::string& folder,
                                                                        const StorageRoots& roots) {
  for (const auto& [key, path] : roots) {
    std::string prefix = core::strip_trailing_slashes(path) + "/";
    if (folder.starts_with(prefix)) return std::pair(key, folder.substr(prefix.size()));
  }
  return std::nullopt;
}

class FolderMigration {
 public:
  FolderMigration(const MigrationRequest& request, std::string target_root,
                  const core::ProgressSink& progress)
      : request_(request), target_root_(std::move(target_root)), progress_(progress) {}

  /// False when the folder failed or was refused.
  bool run(const std::string& folder) {
    if (folder.empty()) return true;
    if (!core::path_exists(folder)) {
      progress_({"Skipping missing dir " + folder, std::nullopt, "progress"});
      return true;
    }
    if (auto reason = check_migration_source(folder, request_.roots)) {
      return refuse("Refusing to migrate " + folder + ": it " + *reason);
    }
    const std::string name = folder_name(folder);
    auto source = source_root_and_rest(folder, request_.roots);
    if (!source) {
      return refuse("Refusing to migrate " + name + ": it is not under any configured storage location");
    }
    const std::string destination = core::strip_trailing_slashes(target_root_) + "/" + source->second;
    const std::string resolved_source = resolve_path(folder);
    const std::string resolved_destination = resolve_path(destination);
    if (resolved_source == resolved_destination) {
      progress_({name + " is already on " + request_.target_key + ", left where it is", 100, "progress"});
      return true;
    }
    if (starts_with_components(resolved_source, resolved_destination) ||
        starts_with_components(resolved_destination, resolved_source)) {
      return refuse("Refusing to migrate " + name + ": where it would go on " + request_.target_key +
                    " is inside it, or holds it");
    }
    if (!copy_dir(folder, destination, name, request_.target_key, progress_)) return false;
    return finish_folder({.folder = folder, .destination = destination, .name = name},
                         request_.games_dir, progress_);
  }

 private:
  bool refuse(const std::string& message) {
    progress_({message, std::nullopt, "error"});
    return false;
  }

  const MigrationRequest& request_;
  std::string target_root_;
  const core::ProgressSink& progress_;
};

}  // namespace

bool migrate_dirs(const MigrationRequest& request, const core::ProgressSink& progress) {
  auto target = std::ranges::find(request.roots, request.target_key,
                                  &std::pair<std::string, std::string>::first);
  if (target == request.roots.end()) return !request.folders.empty();
  std::error_code ignored;
  std::filesystem::create_directories(target->second, ignored);

  FolderMigration migration(request, target->second, progress);
  bool had_errors = false;
  for (const std::string& folder : request.folders) {
    if (!migration.run(folder)) had_errors = true;
  }
  return had_errors;
}

}  // namespace tarnwick::migration

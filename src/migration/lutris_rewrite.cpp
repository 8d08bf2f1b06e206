#include "migration/lutris_rewrite.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/file_io.h"
#include "migration/game_file_rewrite.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

/// The regular files below `games_dir` (links to them included) in path order, and the first
/// folder that could not be listed.
struct GameFiles {
  std::vector<std::string> files;
  std::optional<RewriteFailure> failure;
};

GameFiles find_game_files(const std::string& games_dir) {
  GameFiles found;
  std::vector<fs::path> folders{games_dir};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      std::error_code ignored;
      if (!entry->is_symlink(ignored) && entry->is_directory(ignored)) {
        folders.push_back(entry->path());
      } else if (entry->is_regular_file(ignored)) {
        found.files.push_back(entry->path().string());
      }
    }
    if (error && !found.failure) found.failure = RewriteFailure{folder.string(), error.message()};
  }
  std::ranges::sort(found.files);
  return found;
}

/// The text of `file` as it is on its disk now, which must be `written`.
core::Result<void> read_back(const std::string& file, const std::string& written) {
  auto text = core::read_text_limited(file, core::kFileReadLimit);
  if (!text) return std::unexpected(text.error().prefixed("cannot read it back: "));
  if (*text != written) return core::fail("it reads back other than it was written");
  return {};
}

/// Whether the file changed; files that cannot be read as text are no game files to change. It
/// fails when the file cannot be written, or when, read back, a value still names the old path.
core::Result<bool> rewrite_file(const std::string& file, std::string_view old_path,
                                std::string_view new_path) {
  const auto text = core::read_text_limited(file, core::kFileReadLimit);
  if (!text || !may_name_folder(*text, old_path)) return false;
  const std::string rewritten = TRY(rewrite_game_text(*text, old_path, new_path));
  const bool changed = rewritten != *text;
  if (changed) {
    TRY(core::replace_file(file, rewritten));
    TRY(read_back(file, rewritten));
  }
  if (auto named = value_naming(rewritten, old_path)) {
    return core::fail(*named + " still names " + std::string(old_path));
  }
  return changed;
}

}  // namespace

std::expected<RewriteSummary, RewriteFailure> rewrite_lutris_paths(const std::string& games_dir,
                                                                   std::string_view old_path,
                                                                   std::string_view new_path) {
  GameFiles found = find_game_files(games_dir);
  std::optional<RewriteFailure> failure = std::move(found.failure);
  RewriteSummary summary;
  for (std::string& file : found.files) {
    const auto changed = rewrite_file(file, old_path, new_path);
    if (!changed && !failure) failure = RewriteFailure{file, changed.error().message()};
    if (changed && *changed) summary.rewritten.push_back(std::move(file));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return summary;
}

}  // namespace tarnwick::migration

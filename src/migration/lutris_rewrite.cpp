#include "migration/lutris_rewrite.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/file_io.h"
#include "migration/game_file_rewrite.h"
#include "storage/storage_roots.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

/// A file of the games folder, by its resolved path; or a link out of the games folder, which is
/// only read.
struct GameFile {
  std::string path;                    ///< the file, or the link out
  std::optional<std::string> outside;  ///< a link out's resolved target
};

/// The game files below the resolved games folder in path order, each once, and the first
/// folder that could not be listed.
struct GameFiles {
  std::vector<GameFile> files;
  std::optional<core::Error> failure;
};

core::Error failure_at(const std::string& place, const std::error_code& error) {
  return core::Error(place + ": " + error.message());
}

/// The file `link` points to, when it is a regular file: inside `root`, the file itself, so that
/// what is read and what is replaced is the same file whatever the link does meanwhile.
std::optional<GameFile> linked_game_file(const fs::path& link, const fs::path& root) {
  std::error_code error;
  const fs::path target = fs::canonical(link, error);
  if (error || !fs::is_regular_file(target, error)) return std::nullopt;
  if (storage::root_contains(root.string(), target.string())) return GameFile{target.string()};
  return GameFile{link.string(), target.string()};
}

/// Lists `folder` into `found`, and its subfolders into `folders`; links to folders are not
/// followed.
void list_folder(const fs::path& folder, const fs::path& root, std::vector<fs::path>& folders,
                 GameFiles& found) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_symlink(ignored)) {
      if (auto linked = linked_game_file(entry->path(), root)) found.files.push_back(*linked);
    } else if (entry->is_directory(ignored)) {
      folders.push_back(entry->path());
    } else if (entry->is_regular_file(ignored)) {
      found.files.push_back({entry->path().string()});
    }
  }
  if (error && !found.failure) found.failure = failure_at(folder.string(), error);
}

GameFiles find_game_files(const std::string& games_dir) {
  GameFiles found;
  std::error_code error;
  const fs::path root = fs::canonical(games_dir, error);
  if (error) {
    found.failure = failure_at(games_dir, error);
    return found;
  }
  for (std::vector<fs::path> folders{root}; !folders.empty();) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    list_folder(folder, root, folders, found);
  }
  // A file and links to it inside the games folder are one file to rewrite.
  std::ranges::sort(found.files, {}, &GameFile::path);
  // std::unique, not std::ranges::unique: clang 14 cannot use libstdc++ 12's subrange.
  const auto repeated =
      std::unique(found.files.begin(), found.files.end(),
                  [](const GameFile& a, const GameFile& b) { return a.path == b.path; });
  found.files.erase(repeated, found.files.end());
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

/// Fails when the file a link out of the games folder points to names the old path: it is not
/// this program's to write, and Lutris would still read the old place from it.
core::Result<bool> check_link_out(const std::string& target, std::string_view old_path) {
  const auto text = core::read_text_limited(target, core::kFileReadLimit);
  if (!text || !may_name_folder(*text, old_path) || !value_naming(*text, old_path)) return false;
  return core::fail("it is a link out of the games folder, to " + target);
}

}  // namespace

core::Result<RewriteSummary> rewrite_lutris_paths(const std::string& games_dir,
                                                  std::string_view old_path,
                                                  std::string_view new_path) {
  GameFiles found = find_game_files(games_dir);
  std::optional<core::Error> failure = std::move(found.failure);
  RewriteSummary summary;
  for (GameFile& file : found.files) {
    const auto changed = file.outside ? check_link_out(*file.outside, old_path)
                                      : rewrite_file(file.path, old_path, new_path);
    if (!changed && !failure) failure = changed.error().prefixed(file.path + ": ");
    if (changed && *changed) summary.rewritten.push_back(std::move(file.path));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return summary;
}

}  // namespace tarnwick::migration

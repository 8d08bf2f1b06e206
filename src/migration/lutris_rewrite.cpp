#include "migration/lutris_rewrite.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/file_io.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace tarnwick::migration {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

/// Whether a path may begin at `offset`: nothing that could continue a longer path is before.
bool starts_path(std::string_view text, std::size_t offset) {
  if (offset == 0) return true;
  const char before = text[offset - 1];
  return is_quote(before) || before == ':' || before == '=' ||
         core::is_white_space_before(text, offset);
}

/// Whether White_Space from `offset` on reaches the end of the line or of the text.
bool only_white_space_to_line_end(std::string_view text, std::size_t offset) {
  const std::size_t end = core::skip_white_space(text, offset);
  return end == text.size() || text.substr(offset, end - offset).find_first_of("\r\n") != std::string_view::npos;
}

/// Whether a path may end at `offset`: the path goes on below, or nothing else follows it.
bool ends_path(std::string_view text, std::size_t offset) {
  if (offset == text.size()) return true;
  const char after = text[offset];
  return after == '/' || is_quote(after) || only_white_space_to_line_end(text, offset);
}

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

/// Whether the file changed; files that cannot be read as text are no game files to change.
std::expected<bool, std::string> rewrite_file(const std::string& file, std::string_view old_path,
                                              std::string_view new_path) {
  const auto text = core::read_text_limited(file, core::kFileReadLimit);
  if (!text) return false;
  const std::string rewritten = replace_path(*text, old_path, new_path);
  if (rewritten == *text) return false;
  if (auto replaced = core::replace_file(file, rewritten); !replaced) {
    return std::unexpected(replaced.error());
  }
  return true;
}

}  // namespace

std::string replace_path(std::string_view text, std::string_view old_path,
                         std::string_view new_path) {
  if (old_path.empty()) return std::string(text);
  std::string result;
  std::size_t copied = 0;  // text before this offset is in `result` already
  std::size_t from = 0;
  for (std::size_t found = text.find(old_path); found != std::string_view::npos;
       found = text.find(old_path, from)) {
    const std::size_t end = found + old_path.size();
    if (starts_path(text, found) && ends_path(text, end)) {
      result.append(text.substr(copied, found - copied)).append(new_path);
      copied = from = end;
    } else {
      from = found + 1;
    }
  }
  result.append(text.substr(copied));
  return result;
}

std::expected<RewriteSummary, RewriteFailure> rewrite_lutris_paths(const std::string& games_dir,
                                                                   std::string_view old_path,
                                                                   std::string_view new_path) {
  GameFiles found = find_game_files(games_dir);
  std::optional<RewriteFailure> failure = std::move(found.failure);
  RewriteSummary summary;
  for (std::string& file : found.files) {
    const auto changed = rewrite_file(file, old_path, new_path);
    if (!changed && !failure) failure = RewriteFailure{file, changed.error()};
    if (changed && *changed) summary.rewritten.push_back(std::move(file));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return summary;
}

}  // namespace tarnwick::migration

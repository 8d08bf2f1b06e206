#pragma once
// Points Lutris game files at a game folder's new place after the folder was moved.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::migration {

/// `text` with every occurrence of `old_path` that stands as a whole path, or as the start of
/// a path below it, replaced by `new_path`. Both are literal texts (no pattern characters)
/// without a trailing slash. An occurrence stands as a path when
/// - the character before it is none (start of the text), White_Space, a quote (`"` `'`),
///   ':' (a value or a list like PATH) or '=' (an option like --dir=...), and
/// - the character after it is none (end of the text), '/', a quote, or White_Space that
///   only runs up to the end of the line or text.
/// White_Space followed by more text on the same line does not end a path, because
/// "/games/Foo Deluxe" is another game's folder, not "/games/Foo" followed by a word.
/// Occurrences do not overlap and replaced text is not searched again. An empty `old_path`
/// changes nothing.
std::string replace_path(std::string_view text, std::string_view old_path,
                         std::string_view new_path);

/// A game file that needed the new path but could not be rewritten, or a folder that could not
/// be listed.
struct RewriteFailure {
  std::string file;  ///< the game file, or the folder that could not be listed
  std::string error;  ///< the system's error text
};

struct RewriteSummary {
  std::vector<std::string> rewritten;  ///< the files whose text changed, in path order
};

/// Applies replace_path to every file below `games_dir` (subfolders included) that is a
/// regular file or a link to one, and rewrites the changed ones with core::replace_file
/// (a link stays and the file it points to is rewritten). Links to folders are not followed,
/// and files that are not UTF-8 text within core::kFileReadLimit are skipped. A failure does
/// not stop the other files; the first one met is returned once all are done (folders are
/// listed before any file is rewritten).
std::expected<RewriteSummary, RewriteFailure> rewrite_lutris_paths(const std::string& games_dir,
                                                                   std::string_view old_path,
                                                                   std::string_view new_path);

}  // namespace tarnwick::migration

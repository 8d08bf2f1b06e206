#pragma once
// Points Lutris game files at a game folder's new place after the folder was moved.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarnwick::migration {

struct RewriteSummary {
  std::vector<std::string> rewritten;  ///< the files whose text changed, in path order
};

/// Applies rewrite_game_text to every regular file below `games_dir` (subfolders included,
/// resolved once to its real path), and rewrites the changed ones with core::replace_file, each
/// read back to be sure. A link to a file inside the games folder counts as that file, named by
/// its real path; a link out of it is never written, and fails when the file it points to has a
/// value naming the old path. A file that, rewritten or not, still has a value naming the old
/// path (see value_naming) fails. Links to folders are not followed, and files that are not
/// UTF-8 text within core::kFileReadLimit are skipped. A failure does not stop the other files;
/// the first one met is returned once all are done (folders are listed before any file is
/// rewritten), as "<file>: <reason>": a game file that needed the new path but could not be
/// rewritten, one that still names the old path once rewritten, a link out of the games folder
/// to a file naming it, or a folder that could not be listed, with the system's error text or
/// what is wrong with the file.
core::Result<RewriteSummary> rewrite_lutris_paths(const std::string& games_dir,
                                                  std::string_view old_path,
                                                  std::string_view new_path);

}  // namespace tarnwick::migration

#pragma once
// Where a folder's path stands as a path in a text (a value, a line of a file), and not as
// the start of another folder's name.

#include <string>
#include <string_view>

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

/// Whether `path` occurs in `text` as a path, by the rule of replace_path.
bool holds_path(std::string_view text, std::string_view path);

}  // namespace tarnwick::migration

#pragma once
// One Lutris game file's text pointed at a folder's new place, value by value as Lutris reads
// them, and the check that nothing in it still names the old place.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarnwick::migration {

/// `text` with `old_path` replaced by `new_path` (see replace_path) in every value a YAML reader
/// reads from it: each changed scalar is written anew where it stands (see lutris::scalar_text)
/// and every other byte is kept. A text that is no YAML this program reads is rewritten as text,
/// but only with a new path that reads the same in any place (the Python reader accepts some
/// texts libyaml refuses, such as "%YAML 1.3"). Fails when a new value cannot be written, a YAML
/// text would be no YAML with it, or a text that is no YAML cannot be rewritten safely.
core::Result<std::string> rewrite_game_text(std::string_view text, std::string_view old_path,
                                            std::string_view new_path);

/// A value of a game file's text that still names the folder `old_path`: one that holds it as a
/// path (see holds_path), or an absolute path that lies in it however it is spelled ("//",
/// "/./", a trailing "/", the canonical name of /home). In a text that is no YAML, a line, or
/// the exe or prefix its lines give. Nothing when no value does.
std::optional<std::string> value_naming(std::string_view text, std::string_view old_path);

/// Whether `text` may hold a value naming the folder `old_path` (see value_naming); false only
/// when it certainly holds none, which is far quicker to know than to parse it: it has no
/// escapes, and not the longest piece of the folder's name that no YAML spelling alters (one
/// without blanks, line breaks or quotes).
bool may_name_folder(std::string_view text, std::string_view old_path);

}  // namespace tarnwick::migration

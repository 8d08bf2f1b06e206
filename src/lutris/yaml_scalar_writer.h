#pragma once
// Writes a value as a YAML scalar that a YAML 1.1 reader reads back as exactly that value, to
// stand in the place of a scalar of a game file.

#include <optional>
#include <string>
#include <string_view>

#include "lutris/yaml_document.h"

namespace tarnwick::lutris {

/// The text that replaces `original` (a scalar of `text`) with `value`: in the original's style
/// where it was on one line, plain or single-quoted, and that style can hold the value on one
/// line (so a path changes and nothing else does); else double-quoted on one line, every
/// character outside printable ASCII escaped, as the Python writer escapes it. A block
/// scalar's closing line breaks are kept, and where its header starts a line the new scalar
/// stands where its parent allows a value to start a line. Nothing when `value` is not UTF-8 text.
std::optional<std::string> scalar_text(std::string_view value, const YamlScalar& original,
                                       std::string_view text);

}  // namespace tarnwick::lutris

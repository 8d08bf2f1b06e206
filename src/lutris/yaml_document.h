#pragma once
// A YAML text read as a YAML 1.1 reader reads it (libyaml, the library behind the Python
// reader that writes and reads Lutris's game files), with each scalar's place in the text, so
// that a value can be both read for what it means and replaced where it stands.

#include <string_view>
#include <vector>

#include "core/error.h"
#include "lutris/yaml_node.h"

namespace tarnwick::lutris {

/// The documents of `text` (UTF-8, a byte order mark allowed); fails with why when the text is
/// not YAML a reader accepts (libyaml's problem and its line and column where it has one). As
/// the Python reader composes them, an alias must name an anchor given earlier in its
/// document, and no anchor is given twice in one document.
core::Result<std::vector<YamlNode>> parse_yaml(std::string_view text);

}  // namespace tarnwick::lutris

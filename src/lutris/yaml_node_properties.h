#pragma once
// Where a YAML node's own text begins when an anchor or a tag is written before it: a reader
// reports the node as starting at its first property.

#include <cstddef>
#include <string_view>

namespace tarnwick::lutris {

/// A place in a text: a byte offset, and the characters between the last line break and it.
struct TextPlace {
  std::size_t offset = 0;
  std::size_t column = 0;
};

/// Where the node that a reader says starts at `start` (with its properties) begins itself:
/// past the anchor ("&a") and the tag ("!", "!!str", "!x!y", "!<tag:...>") and the blanks,
/// comments and line breaks after each. It stays before `end`, the end of the node.
TextPlace past_properties(std::string_view text, TextPlace start, std::size_t end);

}  // namespace tarnwick::lutris

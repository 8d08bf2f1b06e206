#pragma once
// The nodes of a YAML document as a YAML 1.1 reader composes them, each scalar with its place
// in the text it was read from.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::lutris {

enum class ScalarStyle { plain, single_quoted, double_quoted, literal, folded };

/// A scalar: the value a reader gets, and the bytes of the text that spell it (quotes and
/// block indicators included, its anchor and tag not; a block scalar's text ends with its line
/// breaks).
struct YamlScalar {
  std::string value;
  std::size_t begin = 0;
  std::size_t end = 0;
  ScalarStyle style = ScalarStyle::plain;
  bool in_flow = false;    ///< written inside [ ] or { }, where , [ ] { } end a plain value
  std::size_t column = 0;  ///< characters between the last line break and `begin`
  /// The column a value starting its own line must reach: one right of the block mapping or
  /// sequence holding it (0 at the top).
  std::size_t least_column = 0;
};

/// A node of a document. An alias points at its anchored node rather than holding a copy (so a
/// text of aliases of aliases costs no more than it is long): nodes stay where parse_yaml put
/// them.
struct YamlNode {
  enum class Kind { scalar, sequence, mapping, alias };
  Kind kind = Kind::scalar;
  YamlScalar scalar;            ///< a scalar's; empty for other kinds
  std::vector<YamlNode> items;  ///< a sequence's items; a mapping's keys and values, alternating
  std::string anchor;           ///< the anchor the node is given, or the one an alias names
  const YamlNode* anchored = nullptr;  ///< an alias's node, earlier in the same document

  /// The node a reader gets here: an alias's anchored node, else this one.
  const YamlNode& resolved() const;
  /// A mapping's value for the last key whose value is `key` (a later key replaces an earlier
  /// one, as a reader builds the mapping), keys and values read through their aliases; nothing
  /// for other kinds or a missing key.
  const YamlNode* find(std::string_view key) const;
  /// Whether this is a plain scalar a reader takes as null: empty, "~" or null in any case
  /// YAML 1.1 allows.
  bool is_null() const;
};

/// Calls `visit` with every scalar written below `node` (keys included), in text order: once
/// each, where it is written, and not again where an alias names it.
void for_each_scalar(const YamlNode& node, const std::function<void(const YamlScalar&)>& visit);

}  // namespace tarnwick::lutris

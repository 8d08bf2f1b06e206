/*
 * Reads composed YAML nodes: aliases resolve through their stored pointer, mappings are searched
 * as alternating key and value items, and a depth-first walk reaches scalars in text order.
 */
#include "lutris/yaml_node.h"

#include <algorithm>
#include <array>

namespace tarnwick::lutris {

const YamlNode& YamlNode::resolved() const {
  return kind == Kind::alias && anchored ? *anchored : *this;
}

const YamlNode* YamlNode::find(std::string_view key) const {
  if (kind != Kind::mapping) return nullptr;
  const YamlNode* found = nullptr;
  // Steps by two over key and value pairs; a trailing key with no value after it is never looked
  // at.
  for (std::size_t index = 0; index + 1 < items.size(); index += 2) {
    const YamlNode& candidate = items[index].resolved();
    if (candidate.kind == Kind::scalar && candidate.scalar.value == key) {
      // There is no break here, so a later equal key overwrites the earlier match.
      found = &items[index + 1].resolved();
    }
  }
  return found;
}

bool YamlNode::is_null() const {
  static constexpr std::array<std::string_view, 5> kNulls{"", "~", "null", "Null", "NULL"};
  return kind == Kind::scalar && scalar.style == ScalarStyle::plain &&
         std::ranges::find(kNulls, scalar.value) != kNulls.end();
}

void for_each_scalar(const YamlNode& node, const std::function<void(const YamlScalar&)>& visit) {
  if (node.kind == YamlNode::Kind::scalar) visit(node.scalar);
  for (const YamlNode& item : node.items) for_each_scalar(item, visit);
}

}  // namespace tarnwick::lutris

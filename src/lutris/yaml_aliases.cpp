#include "lutris/yaml_aliases.h"

#include <string>
#include <unordered_map>

namespace tarnwick::lutris {
namespace {

using Anchors = std::unordered_map<std::string, const YamlNode*>;

/// Anchors are taken in text order, and a collection's before its items: an alias inside the
/// node it names is allowed, as the Python reader allows it.
bool link(YamlNode& node, Anchors& anchors) {
  if (node.kind == YamlNode::Kind::alias) {
    const auto found = anchors.find(node.anchor);
    if (found == anchors.end()) return false;
    node.anchored = found->second;
    return true;
  }
  if (!node.anchor.empty() && !anchors.emplace(node.anchor, &node).second) return false;
  for (YamlNode& item : node.items) {
    if (!link(item, anchors)) return false;
  }
  return true;
}

}  // namespace

bool link_aliases(YamlNode& document) {
  Anchors anchors;
  return link(document, anchors);
}

}  // namespace tarnwick::lutris

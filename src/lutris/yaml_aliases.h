#pragma once
// A YAML document's aliases pointed at their anchored nodes, as the Python reader composes a
// document: an anchor is known from where it is given to the end of its document.

#include "lutris/yaml_node.h"

namespace tarnwick::lutris {

/// Points every alias below `document` at the node given the anchor it names; false when an
/// alias names no anchor given before it or an anchor is given twice, which the Python reader
/// refuses. The nodes must not move afterwards.
bool link_aliases(YamlNode& document);

}  // namespace tarnwick::lutris

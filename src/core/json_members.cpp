/*
 * Reads a named member of a JSON value as text. It gives nothing rather than throwing when the
 * value is not an object, or the member is absent or not a string.
 */
#include "core/json_members.h"

namespace tarnwick::core {

std::optional<std::string> string_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<std::string> non_empty_string_member(const Json& object, const char* key) {
  auto text = string_member(object, key);
  // An empty string counts the same as an absent member.
  return text && !text->empty() ? text : std::nullopt;
}

}  // namespace tarnwick::core

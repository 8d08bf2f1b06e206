#pragma once
// Reading members of JSON objects that other programs wrote, whatever their types turn out to be.

#include <optional>
#include <string>

#include "core/json_output.h"

namespace tarnwick::core {

/// The member's text when it is a string; nothing when it is absent or of another type.
std::optional<std::string> string_member(const Json& object, const char* key);

/// The member's text when it is a non-empty string.
std::optional<std::string> non_empty_string_member(const Json& object, const char* key);

}  // namespace tarnwick::core

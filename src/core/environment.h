#pragma once
// Reading the process environment.

#include <optional>
#include <string>

namespace tarnwick::core {

/// The variable's value exactly as set (any bytes), or nothing when unset.
std::optional<std::string> raw_env(const char* name);

/// The value exactly as set (untrimmed) when it is valid UTF-8 and holds something besides
/// white space; nothing otherwise.
std::optional<std::string> non_blank_env(const char* name);

}  // namespace tarnwick::core

/*
 * Reads environment variables through std::getenv; non_blank_env builds on raw_env and drops
 * values that are unset, invalid UTF-8 or only white space.
 */
#include "core/environment.h"

#include <cstdlib>

#include "core/text.h"

namespace tarnwick::core {

std::optional<std::string> raw_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> non_blank_env(const char* name) {
  auto value = raw_env(name);
  if (!value || !is_valid_utf8(*value) || is_blank(*value)) return std::nullopt;
  return value;
}

}  // namespace tarnwick::core

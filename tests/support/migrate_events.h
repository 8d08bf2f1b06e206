#pragma once
// The event lines `migrate` writes, as the tests expect them.

#include <nlohmann/json.hpp>

#include <string>

namespace tarnwick::testing {

/// {"message": message, "percent": percent, "type": type}
inline nlohmann::json event(const std::string& type, const std::string& message,
                            nlohmann::json percent = nullptr) {
  return nlohmann::json{{"message", message}, {"percent", percent}, {"type", type}};
}

}  // namespace tarnwick::testing

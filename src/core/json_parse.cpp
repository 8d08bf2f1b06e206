#include "core/json_parse.h"

namespace tarnwick::core {

std::expected<Json, std::string> parse_json(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest is the reason.
    std::string_view message = error.what();
    if (message.starts_with('[')) {
      if (const auto end = message.find("] "); end != std::string_view::npos) {
        message.remove_prefix(end + 2);
      }
    }
    return std::unexpected(std::string(message));
  }
}

}  // namespace tarnwick::core

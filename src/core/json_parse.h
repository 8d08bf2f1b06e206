#pragma once
// Parsing JSON texts that other programs wrote, with the parser's reason when they are broken.

#include <expected>
#include <string>
#include <string_view>

#include "core/json_output.h"

namespace tarnwick::core {

/// The parsed document, or the parser's message, such as "parse error at line 1, column 2:
/// syntax error while parsing value - invalid literal; last read: '{x'; ...".
std::expected<Json, std::string> parse_json(std::string_view text);

}  // namespace tarnwick::core

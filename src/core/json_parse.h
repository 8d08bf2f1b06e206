#pragma once
// Parsing JSON text that comes from outside, with the parser's own account of a failure.

#include <expected>
#include <string>
#include <string_view>

#include "core/json_output.h"

namespace tarnwick::core {

/// The value of the whole text, or the parser's description of the first problem, such as
/// "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last
/// read: 'x'".
std::expected<Json, std::string> parse_json(std::string_view text);

}  // namespace tarnwick::core

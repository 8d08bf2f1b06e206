#pragma once
<<<<<<< HEAD
// Parsing JSON texts that other programs wrote, with the parser's reason when they are broken.
=======
// Parsing JSON text that comes from outside, with the parser's own account of a failure.
>>>>>>> mounts

#include <expected>
#include <string>
#include <string_view>

#include "core/json_output.h"

namespace tarnwick::core {

<<<<<<< HEAD
/// The parsed document, or the parser's message, such as "parse error at line 1, column 2:
/// syntax error while parsing value - invalid literal; last read: '{x'; ...".
=======
/// The value of the whole text, or the parser's description of the first problem, such as
/// "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last
/// read: 'x'".
>>>>>>> mounts
std::expected<Json, std::string> parse_json(std::string_view text);

}  // namespace tarnwick::core

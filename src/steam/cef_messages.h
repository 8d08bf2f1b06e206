#pragma once
// The JSON texts the debugging interface sends: the target list and the WebSocket messages
// that answer an evaluation. Reading them apart from the network keeps them testable alone.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::steam {

/// The text parsed within core::parse_json's limits; the parser's whole message (its
/// "[json.exception...]" tag included) when it is no JSON.
core::Result<core::Json> parse_devtools_json(std::string_view text);

/// What one WebSocket text message means for the evaluation sent as request 1: nothing when it
/// is something else (an event, the reply to another request); otherwise the result's value,
/// of any JSON type, or why there is none ("cef ws json: ...", "cef evaluate: <error>",
/// "cef js: <exception>", "cef evaluate returned no value"). A message that is no JSON fails.
std::optional<core::Result<core::Json>> evaluation_reply(std::string_view message);

}  // namespace tarnwick::steam

/*
 * Turns debugger WebSocket text into JSON and picks out the answer to request 1. evaluation_reply
 * parses a message and ignores any whose "id" is not an unsigned 1. It hands the rest to
 * evaluation_result, which follows fixed member paths with member_at to find a protocol error, a
 * thrown exception or the returned value, in that order.
 */
#include "steam/cef_messages.h"

#include <cstdint>
#include <initializer_list>

#include "core/json_parse.h"

namespace tarnwick::steam {
namespace {

using core::Json;

/// The value at a path of object members, or nothing when a step is missing or not an object.
const Json* member_at(const Json& value, std::initializer_list<const char*> path) {
  // With an empty path the loop does not run and the value itself comes back; any step into an
  // array, string or number ends the walk with null.
  const Json* current = &value;
  for (const char* key : path) {
    if (!current->is_object()) return nullptr;
    const auto member = current->find(key);
    if (member == current->end()) return nullptr;
    current = &*member;
  }
  return current;
}

const std::string* string_at(const Json& value, std::initializer_list<const char*> path) {
  const Json* member = member_at(value, path);
  return member != nullptr && member->is_string() ? member->get_ptr<const std::string*>() : nullptr;
}

bool is_evaluation_reply(const Json& message) {
  const Json* id = member_at(message, {"id"});
  // An id written as the string "1", or as a number that is not stored as unsigned, does not
  // match, so such a message gives nullopt.
  return id != nullptr && id->is_number_unsigned() && id->get<std::uint64_t>() == 1;
}

core::Result<Json> evaluation_result(const Json& reply) {
  // Any "error" member fails the reply, even one whose value is null, since only its presence is
  // tested.
  if (const Json* error = member_at(reply, {"error"})) {
    return core::fail("cef evaluate: " + core::to_json_text(*error));
  }
  const std::string* thrown =
      string_at(reply, {"result", "exceptionDetails", "exception", "description"});
  // The exception's description is preferred; the details' "text" is used only when there is no
  // description string.
  if (thrown == nullptr) thrown = string_at(reply, {"result", "exceptionDetails", "text"});
  if (thrown != nullptr) return core::fail("cef js: " + *thrown);
  // A reply such as {"id":1,"result":{"result":{"type":"undefined"}}} has no value member and
  // falls through to the failure below.
  if (const Json* value = member_at(reply, {"result", "result", "value"})) return *value;
  return core::fail("cef evaluate returned no value");
}

}  // namespace

core::Result<Json> parse_devtools_json(std::string_view text) {
  return core::parse_json(text, core::ParserTag::keep);
}

std::optional<core::Result<Json>> evaluation_reply(std::string_view message) {
  const auto parsed = parse_devtools_json(message);
  // A message that is not JSON fails rather than being ignored, so the caller sees a parse error.
  if (!parsed) return std::unexpected(parsed.error().prefixed("cef ws json: "));
  if (!is_evaluation_reply(*parsed)) return std::nullopt;
  return evaluation_result(*parsed);
}

}  // namespace tarnwick::steam

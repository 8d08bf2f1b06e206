#pragma once
// Parsing JSON texts that other programs wrote, with the parser's reason when they are broken.
// Every such text is held to a size and a nesting limit first: a parsed value is copied,
// compared and written by recursive code, which a document nested deeply enough (a few hundred
// kilobytes of brackets) would take past the end of the stack.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"
#include "core/json_output.h"

namespace tarnwick::core {

/// Far deeper than any document the program reads, and shallow enough for every recursion.
inline constexpr std::size_t kJsonDepthLimit = 512;

/// As large as any file the program reads.
inline constexpr std::size_t kJsonSizeLimit = kFileReadLimit;

/// How a parser failure reads: without the library's "[json.exception.parse_error.101] " tag,
/// or whole, as the debugging client reports it.
enum class ParserTag { drop, keep };

/// The parsed document, or why there is none: "larger than 67108864 bytes", "nested deeper
/// than 512 levels", or the parser's message, such as "parse error at line 1, column 2: syntax
/// error while parsing value - invalid literal; last read: '{x'; ..." or "number overflow
/// parsing '1e999'".
Result<Json> parse_json(std::string_view text, ParserTag tag = ParserTag::drop);

/// A JSON value whose objects keep their members in the order the text holds them.
using OrderedJson = nlohmann::ordered_json;

/// parse_json for a file written back for another program, which keeps its members' order.
Result<OrderedJson> parse_ordered_json(std::string_view text, ParserTag tag = ParserTag::drop);

}  // namespace tarnwick::core

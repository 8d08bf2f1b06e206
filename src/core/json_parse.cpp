#include "core/json_parse.h"

namespace tarnwick::core {
namespace {

/// Whether arrays and objects nest deeper than `limit` in the text, counted in one pass over
/// the bytes: brackets inside strings do not count. For a text the parser accepts this is its
/// exact depth; for any other text the parser fails no deeper than this.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string parser_message(const nlohmann::json::exception& error, ParserTag tag) {
  std::string_view message = error.what();
  if (tag == ParserTag::drop && message.starts_with('[')) {
    if (const auto end = message.find("] "); end != std::string_view::npos) {
      message.remove_prefix(end + 2);
    }
  }
  return std::string(message);
}

/// The limits, then the parser: the same rules for both kinds of document.
template <typename Document>
Result<Document> parse_within_limits(std::string_view text, ParserTag tag) {
  if (text.size() > kJsonSizeLimit) {
    return fail("larger than " + std::to_string(kJsonSizeLimit) + " bytes");
  }
  if (nests_deeper_than(text, kJsonDepthLimit)) {
    return fail("nested deeper than " + std::to_string(kJsonDepthLimit) + " levels");
  }
  try {
    return Document::parse(text);
  } catch (const nlohmann::json::exception& error) {
    // parse_error for broken syntax, out_of_range for a number beyond a double.
    return fail(parser_message(error, tag));
  }
}

}  // namespace

Result<Json> parse_json(std::string_view text, ParserTag tag) {
  return parse_within_limits<Json>(text, tag);
}

Result<OrderedJson> parse_ordered_json(std::string_view text, ParserTag tag) {
  return parse_within_limits<OrderedJson>(text, tag);
}

}  // namespace tarnwick::core

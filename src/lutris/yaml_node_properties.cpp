#include "lutris/yaml_node_properties.h"

#include "core/text.h"

namespace tarnwick::lutris {
namespace {

/// YAML 1.1 also breaks lines at NEL, LS and PS.
bool is_line_break(char32_t character) {
  return character == '\n' || character == '\r' || character == 0x85 || character == 0x2028 ||
         character == 0x2029;
}

bool is_blank(char32_t character) { return character == ' ' || character == '\t'; }

/// Walks a text one character at a time, counting columns.
class Cursor {
 public:
  Cursor(std::string_view text, TextPlace start, std::size_t end)
      : text_(text), place_(start), end_(end) {}

  bool at_end() const { return place_.offset >= end_; }
  char32_t peek() const { return core::decode_at(text_, place_.offset).code_point; }
  TextPlace place() const { return place_; }

  void advance() {
    const core::DecodedCharacter decoded = core::decode_at(text_, place_.offset);
    place_.offset += decoded.length;
    place_.column = is_line_break(decoded.code_point) ? 0 : place_.column + 1;
  }

  void advance_until(bool (*stop)(char32_t)) {
    while (!at_end() && !stop(peek())) advance();
  }

 private:
  std::string_view text_;
  TextPlace place_;
  std::size_t end_;
};

bool ends_property(char32_t character) { return is_blank(character) || is_line_break(character); }

/// Moves past an anchor or a tag. A verbatim tag ends at its '>'; the others, and anchors, are
/// written without blanks.
void skip_property(Cursor& cursor) {
  const bool anchor = cursor.peek() == '&';
  cursor.advance();
  if (anchor || cursor.at_end() || cursor.peek() != '<') {
    cursor.advance_until(ends_property);
    return;
  }
  cursor.advance_until([](char32_t character) { return character == '>'; });
  if (!cursor.at_end()) cursor.advance();
}

}  // namespace

TextPlace past_properties(std::string_view text, TextPlace start, std::size_t end) {
  // No scalar's own text starts with '&', '!' or '#'.
  Cursor cursor(text, start, end);
  while (!cursor.at_end()) {
    const char32_t character = cursor.peek();
    if (character == '&' || character == '!') {
      skip_property(cursor);
    } else if (character == '#') {
      cursor.advance_until(is_line_break);
    } else if (is_blank(character) || is_line_break(character)) {
      cursor.advance();
    } else {
      break;
    }
  }
  return cursor.place();
}

}  // namespace tarnwick::lutris

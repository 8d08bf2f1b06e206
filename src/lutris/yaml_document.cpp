/*
 * Turns YAML text into one YamlNode tree per document by pulling libyaml's parse events. node()
 * hands each event to scalar() or to collection(), which pulls items until its matching end event.
 * Each scalar records its byte span, column, style and whether a flow collection encloses it. It
 * also records a least column taken from the innermost open block collection. ByteOffsets turns
 * libyaml's character counts into bytes. Aliases are linked only once every document is stored.
 * The first libyaml error, nesting past kMaxDepth or a refused alias ends the whole reading with a
 * reason.
 */
#include "lutris/yaml_document.h"

#include <yaml.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/text.h"
#include "lutris/yaml_aliases.h"
#include "lutris/yaml_node_properties.h"

namespace tarnwick::lutris {
namespace {

/// Nesting deeper than any game file has is refused rather than followed down the stack.
constexpr int kMaxDepth = 256;

/// libyaml counts marks in characters; the scalars' places are wanted in bytes.
class ByteOffsets {
 public:
  explicit ByteOffsets(std::string_view text) : text_(text), ascii_(core::is_ascii(text)) {}

  // In ASCII text a character is one byte. Otherwise the walk goes forward from the last position,
  // one decoded character at a time. In "é: x" the é takes two bytes, so character 3 (the x) is
  // byte 4. A mark past the end is clamped to the text's size.
  std::size_t of(std::size_t character) {
    if (ascii_) return std::min(character, text_.size());
    if (character < character_) character_ = byte_ = 0;  // marks come in order; this is rare
    while (character_ < character && byte_ < text_.size()) {
      byte_ += core::decode_at(text_, byte_).length;
      ++character_;
    }
    return std::min(byte_, text_.size());
  }

 private:
  std::string_view text_;
  bool ascii_;
  std::size_t character_ = 0;
  std::size_t byte_ = 0;
};

// yaml_event_delete frees the strings libyaml put inside the event; delete then frees the event
// that next() allocated.
struct EventDeleter {
  void operator()(yaml_event_t* event) const {
    yaml_event_delete(event);
    delete event;
  }
};
using Event = std::unique_ptr<yaml_event_t, EventDeleter>;

ScalarStyle style_of(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::single_quoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::double_quoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::folded;
    default:
      return ScalarStyle::plain;
  }
}

/// The text of a libyaml string, which may be none.
std::string text_of(const yaml_char_t* text) {
  // A missing anchor or tag comes as null and becomes empty, which link_aliases treats as no
  // anchor.
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

/// Builds nodes from libyaml's events; any error, nesting past kMaxDepth, or an alias the
/// Python reader would refuse ends the reading.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), offsets_(text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Reader() { yaml_parser_delete(&parser_); }
  // The parser owns internal buffers that two destructors would free twice.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  core::Result<std::vector<YamlNode>> documents() {
    if (!expect(YAML_STREAM_START_EVENT)) return core::fail(reason());
    std::vector<YamlNode> documents;
    Event event = next();
    // An empty text gives only the stream start and end, so it reads as zero documents and
    // succeeds.
    for (; event && event->type == YAML_DOCUMENT_START_EVENT; event = next()) {
      auto root = node(next(), 0);
      if (!root || !expect(YAML_DOCUMENT_END_EVENT)) return core::fail(reason());
      documents.push_back(std::move(*root));
    }
    if (!event || event->type != YAML_STREAM_END_EVENT) return core::fail(reason());
    // Only now do the nodes stand where they stay.
    for (YamlNode& document : documents) {
      // link_aliases stores pointers into the nodes, and push_back may move them as the vector
      // grows.
      if (!link_aliases(document)) {
        return core::fail("an alias names no anchor given before it, or an anchor is given twice");
      }
    }
    return documents;
  }

 private:
  /// Why the reading stopped: libyaml's problem and where it lies, else what ended it here.
  std::string reason() const {
    // libyaml counts lines and columns from zero; both are shown from one.
    if (parser_.problem != nullptr) {
      return std::string(parser_.problem) + " at line " +
             std::to_string(parser_.problem_mark.line + 1) + ", column " +
             std::to_string(parser_.problem_mark.column + 1);
    }
    return too_deep_ ? "nested deeper than " + std::to_string(kMaxDepth) + " levels"
                     : "not a YAML document";
  }

  Event next() {
    // Once failed, later calls return null without asking libyaml again, so every caller stops on
    // the same error.
    if (failed_) return nullptr;
    Event event(new yaml_event_t{});  // a zeroed event is safe to delete when parsing fails
    if (!yaml_parser_parse(&parser_, event.get())) {
      failed_ = true;
      return nullptr;
    }
    return event;
  }

  bool expect(yaml_event_type_t type) {
    Event event = next();
    return event && event->type == type;
  }

  std::optional<YamlNode> node(Event event, int depth) {
    // too_deep_ sticks, so every enclosing level gives up too. With 300 opening brackets, the
    // 258th sits at depth 257 and ends the reading.
    if (depth > kMaxDepth) too_deep_ = true;
    if (!event || too_deep_) return std::nullopt;
    switch (event->type) {
      case YAML_SCALAR_EVENT:
        return scalar(*event);
      case YAML_ALIAS_EVENT:
        return YamlNode{.kind = YamlNode::Kind::alias, .anchor = text_of(event->data.alias.anchor)};
      case YAML_SEQUENCE_START_EVENT:
        return collection(YamlNode::Kind::sequence, YAML_SEQUENCE_END_EVENT,
                          event->data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE,
                          event->data.sequence_start.anchor, *event, depth);
      case YAML_MAPPING_START_EVENT:
        return collection(YamlNode::Kind::mapping, YAML_MAPPING_END_EVENT,
                          event->data.mapping_start.style == YAML_FLOW_MAPPING_STYLE,
                          event->data.mapping_start.anchor, *event, depth);
      default:
        return std::nullopt;
    }
  }

  YamlNode scalar(const yaml_event_t& event) {
    const auto& data = event.data.scalar;
    TextPlace begin{.offset = offsets_.of(event.start_mark.index),
                    .column = event.start_mark.column};
    const std::size_t end = offsets_.of(event.end_mark.index);
    // The event starts at the scalar's anchor or tag, which a new value must leave in place.
    if (data.anchor || data.tag) begin = past_properties(text_, begin, end);
    // least_column is one past the start column of the innermost open block collection, and 0
    // outside any; a block mapping starting at column 2 gives its scalars 3.
    return YamlNode{
        .scalar =
            {
                .value = std::string(reinterpret_cast<const char*>(data.value), data.length),
                .begin = begin.offset,
                .end = end,
                .style = style_of(data.style),
                .in_flow = flow_depth_ > 0,
                .column = begin.column,
                .least_column = block_columns_.empty() ? 0 : block_columns_.back() + 1,
            },
        .anchor = text_of(data.anchor),
    };
  }

  std::optional<YamlNode> collection(YamlNode::Kind kind, yaml_event_type_t end, bool flow,
                                     const yaml_char_t* anchor, const yaml_event_t& start,
                                     int depth) {
    // Items keep event order, so a mapping's items alternate key and value.
    YamlNode collection{.kind = kind, .anchor = text_of(anchor)};
    if (flow) {
      ++flow_depth_;
    } else {
      // Block collections push their column for least_column; flow collections are only counted,
      // since in_flow asks only whether one is open.
      block_columns_.push_back(start.start_mark.column);
    }
    for (Event event = next(); event; event = next()) {
      if (event->type == end) {
        if (flow) {
          --flow_depth_;
        } else {
          block_columns_.pop_back();
        }
        return collection;
      }
      auto item = node(std::move(event), depth + 1);
      if (!item) return std::nullopt;
      collection.items.push_back(std::move(*item));
    }
    // Reaching here means next() failed before the end event came.
    return std::nullopt;
  }

  yaml_parser_t parser_{};
  std::string_view text_;
  ByteOffsets offsets_;
  int flow_depth_ = 0;
  std::vector<std::size_t> block_columns_;  ///< the columns of the open block collections
  bool failed_ = false;
  bool too_deep_ = false;
};

}  // namespace

core::Result<std::vector<YamlNode>> parse_yaml(std::string_view text) {
  // The reader is a temporary, so the parser is freed as soon as documents() returns.
  return Reader(text).documents();
}

}  // namespace tarnwick::lutris

#pragma once
// The one writer for standard output (JSON lines) and standard error (diagnostic lines).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::core {

/// Objects keep their keys in byte-wise ascending order (std::map), so every text is sorted.
using Json = nlohmann::json;

/// The value, or null when there is none.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

/// Compact JSON text without a trailing newline. Control characters are escaped, other
/// characters pass as UTF-8; invalid UTF-8 is replaced by U+FFFD instead of failing.
std::string to_json_text(const Json& value);

/// Two-space indented JSON text, as the program's own files are written, without a newline.
std::string to_pretty_json_text(const Json& value);

/// Writes the value as one line on standard output and hands the line on at once, with any
/// queued before it.
void emit_event(const Json& value);

/// Writes the value as one line into standard output's buffer, for records that come in
/// bursts: one write sends many. The writer calls flush_events() before it waits for anything.
void queue_event(const Json& value);

/// Hands on the queued lines.
void flush_events();

/// The text unchanged on standard output: only the usage and version texts, which are no JSON.
void write_text(std::string_view text);

/// What every error line starts with; the elevation relays a child's error without it.
inline constexpr std::string_view kErrorLinePrefix = "[tarnwick-storage] error: ";

/// kErrorLinePrefix + message, on standard error.
void write_error_line(std::string_view message);

/// "[tarnwick-storage] " + message, on standard error.
void write_diagnostic_line(std::string_view message);

}  // namespace tarnwick::core

/*
 * Turns JSON values into text and writes them as lines: events on standard output, prefixed
 * messages on standard error. queue_event only buffers its line, flush_events sends what is
 * buffered, and emit_event does both in turn.
 */
#include "core/json_output.h"

#include <cstdio>

namespace tarnwick::core {
namespace {

constexpr std::string_view kDiagnosticLinePrefix = "[tarnwick-storage] ";

void write_stderr_line(std::string_view prefix, std::string_view message) {
  std::string line;
  line.reserve(prefix.size() + message.size() + 1);
  // The prefix, message and newline are joined first, so a single fwrite hands the whole line to
  // the stream, which is then flushed.
  line.append(prefix).append(message).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty_json_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

void emit_event(const Json& value) {
  // A flush per line: a reader sees each event as soon as it is produced.
  queue_event(value);
  flush_events();
}

void queue_event(const Json& value) {
  std::string line = to_json_text(value);
  // to_json_text adds no newline, so it is appended here, making each value exactly one line.
  line.push_back('\n');
  // No flush here; the line waits in the buffer until flush_events or emit_event.
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void flush_events() { std::fflush(stdout); }

void write_text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void write_error_line(std::string_view message) { write_stderr_line(kErrorLinePrefix, message); }

void write_diagnostic_line(std::string_view message) {
  write_stderr_line(kDiagnosticLinePrefix, message);
}

}  // namespace tarnwick::core

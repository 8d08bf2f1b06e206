/*
 * Turns progress events and per-folder size steps into JSON records and writes them as lines on
 * standard output. Task events go out at once through emit_event. Size records are queued through
 * queue_event. Both sinks capture nothing, so copies can be used from any task.
 */
#include "core/progress.h"

namespace tarnwick::core {

std::string_view wire_text(ProgressEventType type) {
  switch (type) {
    case ProgressEventType::start:
      return "start";
    case ProgressEventType::progress:
      return "progress";
    case ProgressEventType::verify:
      return "verify";
    case ProgressEventType::config:
      return "config";
    case ProgressEventType::error:
      return "error";
    case ProgressEventType::done:
      return "done";
  }
  // Reached only for a value outside the named enumerators, which then gets empty wire text.
  return "";
}

Json to_json(const ProgressEvent& event) {
  return Json{{"message", event.message},
              {"percent", event.percent ? Json(*event.percent) : Json(nullptr)},
              {"type", wire_text(event.type)}};
}

ProgressSink stdout_progress_sink() {
  return [](const ProgressEvent& event) { emit_event(to_json(event)); };
}

SizeProgressSink stdout_size_progress_sink() {
  return [](std::size_t position, std::size_t count, const std::string& path) {
    queue_event(size_progress_record(position, count, path));
  };
}

Json size_progress_record(std::size_t position, std::size_t count, const std::string& path) {
  // Set member by member: one record goes out per folder, and a braced list costs a copy of
  // every value and a look at each pair.
  Json record = Json::object();
  // Positions count from 0 but the record counts from 1: position 0 of 5 folders writes i=1, n=5.
  record["i"] = static_cast<std::uint64_t>(position) + 1;
  record["n"] = static_cast<std::uint64_t>(count);
  record["name"] = folder_display_name(path);
  record["phase"] = "game_sizes";
  record["type"] = wire_text(ProgressEventType::progress);
  return record;
}

std::string folder_display_name(std::string_view path) {
  std::string_view last;
  std::size_t begin = 0;
  // The `<=` bound lets a path with no trailing slash still yield its last piece. For "a/b/.", "."
  // is skipped, so the result is "b".
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(begin, end - begin);
    if (!component.empty() && component != ".") last = component;
    begin = end + 1;
  }
  // "/" leaves no component and "x/.." ends in "..", so both give back the whole text.
  if (last.empty() || last == "..") return std::string(path);
  return std::string(last);
}

}  // namespace tarnwick::core

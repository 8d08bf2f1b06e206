#pragma once
// Progress records of long tasks and the sinks that write them as JSON lines.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_output.h"

namespace tarnwick::core {

/// What an event line of a long task reports.
enum class ProgressEventType { start, progress, verify, config, error, done };

/// The type as event lines write it: "start", "progress", "verify", "config", "error" or
/// "done".
std::string_view wire_text(ProgressEventType type);

/// One event line of a migration.
struct ProgressEvent {
  std::string message;
  std::optional<std::int64_t> percent;  ///< null in the output when unknown
  ProgressEventType type = ProgressEventType::progress;
};

Json to_json(const ProgressEvent& event);

/// Receives a task's events one at a time, on the task's thread.
using ProgressSink = std::function<void(const ProgressEvent&)>;

/// Receives (position counted from 0, number of folders, folder path) before each measurement.
using SizeProgressSink =
    std::function<void(std::size_t position, std::size_t count, const std::string& path)>;

/// Writes each event as one line on standard output at once.
ProgressSink stdout_progress_sink();

/// Writes one size progress record ("game_sizes" phase) per folder on standard output, queued
/// (see queue_event): the measuring flushes before it waits for a folder.
SizeProgressSink stdout_size_progress_sink();

/// The record a size progress sink writes for one folder.
Json size_progress_record(std::size_t position, std::size_t count, const std::string& path);

/// A path's last component, ignoring trailing slashes and "." components; the whole text
/// when there is none (the path is "/" or ends with "..").
std::string folder_display_name(std::string_view path);

}  // namespace tarnwick::core

#include "migration/copy_with_progress.h"

#include <cstdio>
#include <filesystem>

#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "migration/rsync_progress.h"

namespace tarnwick::migration {
namespace {

/// rsync redraws its status line with carriage returns; every redraw is a line here, and only
/// a changed percentage becomes an event, so thousands of small files stay a few dozen events.
class ProgressForwarder {
 public:
  ProgressForwarder(std::string name, const core::ProgressSink& progress)
      : name_(std::move(name)), progress_(progress) {}

  bool operator()(std::string_view line) {
    // Always true: rsync would die of SIGPIPE if the reading stopped.
    auto percent = rsync_percent(line);
    if (percent && *percent != last_percent_) {
      last_percent_ = *percent;
      progress_({name_, *percent, core::ProgressEventType::progress});
    }
    return true;
  }

 private:
  std::string name_;
  const core::ProgressSink& progress_;
  std::int64_t last_percent_ = 0;  // the "Copying" event's
};

std::string rsync_failure(const std::string& name, const core::ProcessResult& result) {
  int code = result.signal != 0 ? 1 : result.exit_code;
  std::string details = core::is_valid_utf8(result.err) ? core::trim(result.err) : "";
  return "rsync failed for " + name + " (code " + std::to_string(code) + ")" +
         (details.empty() ? "" : ": " + details);
}

/// rsync's I/O time limit on a share, and how long rsync may stay silent there at most: the
/// limit, and a margin for its own ending.
constexpr std::chrono::seconds kShareIoLimit{15};
constexpr std::chrono::seconds kShareSilenceLimit{25};
/// rsync's exit status for "timeout in data send/receive".
constexpr int kRsyncTimeoutCode = 30;

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::vector<std::string> copy_options(const TargetTraits& traits, const std::string& partial_dir,
                                      const CopyMode& mode) {
  std::vector<std::string> options = {"-a", "--info=progress2", "--no-owner", "--no-group"};
  options.push_back(traits.writes_in_place ? "--inplace" : "--temp-dir=" + partial_dir);
  if (!traits.keeps_permissions) {
    options.push_back("--no-perms");
    options.push_back("--chmod=D" + octal(traits.folder_mode) + ",F" + octal(traits.file_mode));
  }
  // A resumed copy would otherwise find every file's time off by a second and copy it again.
  if (traits.two_second_times) options.push_back("--modify-window=1");
  if (mode.onto == CopyOnto::own_copy) options.push_back("--delete");
  if (mode.share) options.push_back("--timeout=" + std::to_string(kShareIoLimit.count()));
  return options;
}

core::Result<void> copy_dir(const std::string& folder, const std::string& destination,
                            const std::string& name, const std::string& target_key,
                            const core::ProgressSink& progress,
                            const std::vector<std::string>& options, const CopyMode& mode) {
  progress({"Copying " + name + " \u2192 " + target_key, 0, core::ProgressEventType::progress});
  if (auto parent = core::parent_path(destination); parent && !parent->empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(*parent, ignored);
  }
  std::vector<std::string> argv = {"rsync"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(core::strip_trailing_slashes(folder) + "/");
  argv.push_back(core::strip_trailing_slashes(destination) + "/");
  ProgressForwarder forward(name, progress);
  core::StreamOptions stream{.line_ends = core::LineEnds::newline_or_carriage_return};
  if (mode.share) stream.line_limit = kShareSilenceLimit;
  auto result = core::run_streaming_lines(argv, std::ref(forward), stream);
  if (!result) return std::unexpected(result.error().prefixed("failed to start rsync: "));
  if (mode.share && (result->timed_out || result->exit_code == kRsyncTimeoutCode)) {
    return core::fail("rsync failed for " + name + ": " + *mode.share + " stopped responding");
  }
  if (!result->succeeded()) return core::fail(rsync_failure(name, *result));
  return {};
}

}  // namespace tarnwick::migration

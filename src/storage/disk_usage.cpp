#include "storage/disk_usage.h"

#include <algorithm>
#include <string_view>

#include "core/decimal.h"
#include "core/process.h"
#include "core/text.h"

namespace tarnwick::storage {
namespace {

/// du writes each total on its own; a small folder takes it far less time than reading the
/// total takes us, so totals are gathered for this long between reads.
constexpr std::chrono::microseconds kReadPause{2000};

/// One record of the child's merged output: du's "<count>\t<folder>" and, before it, every
/// message du wrote to stderr since the record before, one line each.
struct Record {
  std::size_t message_lines = 0;
  std::optional<std::uint64_t> bytes;  ///< nothing when the count is no count
};

/// The record read as the total of `folder`; nothing when it names another folder.
std::optional<Record> record_for(std::string_view text, const std::string& folder) {
  if (!text.ends_with(folder) || text.size() == folder.size() ||
      text[text.size() - folder.size() - 1] != '\t') {
    return std::nullopt;
  }
  const std::string_view head = text.substr(0, text.size() - folder.size() - 1);
  const std::size_t count_start = head.rfind('\n') + 1;  // 0 when there is no message
  return Record{
      .message_lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')),
      .bytes = core::parse_unsigned_decimal(head.substr(count_start))};
}

/// Turns the records of one child into one outcome per folder handed to it, in order.
class StreamReader {
 public:
  StreamReader(const FolderAt& folder_at, const FolderBytesHandler& on_folder)
      : folder_at_(folder_at), on_folder_(on_folder) {}

  /// Line handler for the child's records; false once nothing more is wanted or to be trusted.
  bool on_record(std::string_view text) {
    for (std::size_t index = next_; const std::string* folder = folder_at_(index); ++index) {
      auto record = record_for(text, *folder);
      if (!record) continue;
      // du prints no total for a folder it cannot reach, only one message line, and goes on.
      const std::size_t skipped = index - next_;
      while (next_ < index) {
        if (!report(std::nullopt)) return false;
      }
      // Any further message came while this folder was walked: a run of its own would fail.
      return report(record->message_lines > skipped ? std::nullopt : record->bytes);
    }
    // A record for no folder still to come (or trailing messages): the rest is not du's answer.
    return false;
  }

  /// Reports the folders handed over that the child left without a total.
  void finish() {
    while (wanted_ && folder_at_(next_) != nullptr) report(std::nullopt);
  }

 private:
  bool report(std::optional<std::uint64_t> bytes) {
    wanted_ = on_folder_(next_++, bytes);
    return wanted_;
  }

  const FolderAt& folder_at_;
  const FolderBytesHandler& on_folder_;
  std::size_t next_ = 0;
  bool wanted_ = true;
};

// One run of du counts a file with several hard links once, however many of the folders hold
// it: measured together, the folder that comes later would lose the bytes it shares with an
// earlier one, so its size would depend on which folders happen to share its run (and differ
// from refresh to refresh). `--count-links` counts every link instead, which makes a folder's
// size its own, the same alone or in any company, and equal to its separate `du -sb` except
// for a file linked twice inside that one folder, which then counts twice.
//
// The names come on standard input, so that du can start on the first folder while the rest
// are still being found, and no argument list limits how many one child takes.
const std::vector<std::string> kDuArguments = {"du", "--null", "--count-links", "-sb",
                                               "--files0-from=-"};

}  // namespace

core::Result<std::uint64_t> du_total(const std::string& path, DuUnit unit,
                                     std::optional<unsigned> limit_secs) {
  std::vector<std::string> argv = {"du", unit == DuUnit::kibibytes ? "-sk" : "-sb", path};
  if (limit_secs) argv.insert(argv.begin(), {"timeout", std::to_string(*limit_secs)});
  const core::ProcessResult result = TRY(core::run_captured(argv));
  if (!result.succeeded()) {
    const std::string said = core::trim(core::to_valid_utf8(result.err));
    return core::fail("du failed for " + path + ": " +
                      (said.empty() ? "exit status " + std::to_string(result.exit_code) : said));
  }
  // The path after the count may be in any encoding; a count with a stray byte is no count.
  const std::string output = core::to_valid_utf8(result.out);
  auto fields = core::split_whitespace(output);
  auto count = fields.empty() ? std::nullopt : core::parse_unsigned_decimal(fields.front());
  if (!count) return core::fail("du gave no count for " + path);
  return *count;
}

void du_streamed_folder_bytes(core::UniqueFd folder_input, const FolderAt& folder_at,
                              std::chrono::milliseconds per_folder_limit,
                              const FolderBytesHandler& on_folder) {
  StreamReader reader(folder_at, on_folder);
  // Messages come in the same stream as the totals, so each lands before the total of the
  // folder du was walking when it wrote it.
  (void)core::run_streaming_lines(
      kDuArguments, [&](std::string_view text) { return reader.on_record(text); },
      core::StreamOptions{.line_ends = core::LineEnds::nul,
                          .merge_stderr = true,
                          .line_limit = per_folder_limit,
                          .kill_when_stopped = true,
                          .input = folder_input.release(),
                          .read_pause = kReadPause});
  reader.finish();
}

}  // namespace tarnwick::storage

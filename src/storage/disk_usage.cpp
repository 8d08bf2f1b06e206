#include "storage/disk_usage.h"

#include <unistd.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "core/decimal.h"
#include "core/process.h"
#include "core/text.h"

namespace tarnwick::storage {
namespace {

/// Argument text one du child gets at most: a quarter of what exec takes (the environment
/// shares that room), and no more than 512 KiB, since a stack without limit makes the
/// system report a limit the kernel does not actually grant.
std::size_t argument_room() {
  constexpr long kSmallestArgMax = 131072;
  constexpr std::size_t kMostRoom = 512 * 1024;
  const long arg_max = std::max(::sysconf(_SC_ARG_MAX), kSmallestArgMax);
  return std::min(static_cast<std::size_t>(arg_max) / 4, kMostRoom);
}

/// The folders split into consecutive runs whose arguments fit one child (at least one each).
std::vector<std::span<const std::string>> argument_batches(const std::vector<std::string>& folders) {
  const std::size_t room = argument_room();
  std::vector<std::span<const std::string>> batches;
  std::size_t first = 0;
  std::size_t used = 0;
  for (std::size_t index = 0; index < folders.size(); ++index) {
    const std::size_t cost = folders[index].size() + 1 + sizeof(char*);
    if (index > first && used + cost > room) {
      batches.emplace_back(folders.data() + first, index - first);
      first = index;
      used = 0;
    }
    used += cost;
  }
  if (first < folders.size()) batches.emplace_back(folders.data() + first, folders.size() - first);
  return batches;
}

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
  return Record{.message_lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')),
                .bytes = core::parse_unsigned_decimal(head.substr(count_start))};
}

/// Turns the records of one child into one outcome per folder of its batch, in order.
class BatchReader {
 public:
  BatchReader(std::span<const std::string> folders, std::size_t first_index,
              const FolderBytesHandler& on_folder)
      : folders_(folders), first_index_(first_index), on_folder_(on_folder) {}

  /// Line handler for the child's records; false once nothing more is wanted or to be trusted.
  bool on_record(std::string_view text) {
    for (std::size_t index = next_; index < folders_.size(); ++index) {
      auto record = record_for(text, folders_[index]);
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

  /// Reports the folders the child left without a total; false when the handler said stop.
  bool finish() {
    while (wanted_ && next_ < folders_.size()) report(std::nullopt);
    return wanted_;
  }

 private:
  bool report(std::optional<std::uint64_t> bytes) {
    wanted_ = on_folder_(first_index_ + next_++, bytes);
    return wanted_;
  }

  std::span<const std::string> folders_;
  std::size_t first_index_;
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
std::vector<std::string> du_arguments(std::span<const std::string> folders) {
  std::vector<std::string> argv = {"du", "--null", "--count-links", "-sb", "--"};
  argv.insert(argv.end(), folders.begin(), folders.end());
  return argv;
}

}  // namespace

std::optional<std::uint64_t> du_total(const std::string& path, DuUnit unit,
                                      std::optional<unsigned> limit_secs) {
  std::vector<std::string> argv = {"du", unit == DuUnit::kibibytes ? "-sk" : "-sb", path};
  if (limit_secs) argv.insert(argv.begin(), {"timeout", std::to_string(*limit_secs)});
  auto result = core::run_captured(argv);
  if (!result || !result->succeeded()) return std::nullopt;
  // The path after the count may be in any encoding; a count with a stray byte is no count.
  const std::string output = core::to_valid_utf8(result->out);
  auto fields = core::split_whitespace(output);
  if (fields.empty()) return std::nullopt;
  return core::parse_unsigned_decimal(fields.front());
}

void du_each_folder_bytes(const std::vector<std::string>& folders,
                          std::chrono::milliseconds per_folder_limit,
                          const FolderBytesHandler& on_folder) {
  std::size_t first_index = 0;
  for (std::span<const std::string> batch : argument_batches(folders)) {
    BatchReader reader(batch, first_index, on_folder);
    // Messages come in the same stream as the totals, so each lands before the total of the
    // folder du was walking when it wrote it.
    (void)core::run_streaming_lines(
        du_arguments(batch), [&](std::string_view text) { return reader.on_record(text); },
        core::StreamOptions{.line_ends = core::LineEnds::nul,
                            .merge_stderr = true,
                            .line_limit = per_folder_limit,
                            .kill_when_stopped = true});
    if (!reader.finish()) return;
    first_index += batch.size();
  }
}

}  // namespace tarnwick::storage

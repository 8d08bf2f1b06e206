#include "core/answering_folders.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "core/unique_fd.h"

namespace tarnwick::core {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnswerFd = 3;
constexpr std::chrono::milliseconds kSayEvery{10};

/// The child: nothing of the parent's stays open but the answer pipe, so a child stuck for good
/// holds no lock, no output pipe of the user interface, nothing.
void become_asking_child(int answer_fd) {
  if (::dup2(answer_fd, kAnswerFd) < 0) ::_exit(1);
  ::close_range(kAnswerFd + 1, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard <= 2; ++standard) (void)::dup2(null, standard);
  if (null > kAnswerFd) ::close(null);
}

/// Asks the folder and its file system's figures and says so; an answer that cannot be written is a
/// folder that did not answer: nothing more to do. Four bytes, well below the pipe's atomic size:
/// answers of many children never mix.
void answer(const char* folder, std::uint32_t index) {
  struct stat info {};
  struct statvfs figures {};
  (void)::stat(folder, &info);
  (void)::statvfs(folder, &figures);
  [[maybe_unused]] const ssize_t written = ::write(kAnswerFd, &index, sizeof index);
}

[[noreturn]] void answer_in_child(const char* folder, int answer_fd, std::uint32_t index) {
  become_asking_child(answer_fd);
  answer(folder, index);
  ::_exit(0);
}

/// Says how many folders answered so far, at most every few milliseconds: a wake-up of the
/// program per folder would cost more than the asking.
[[noreturn]] void answer_in_turn(const std::vector<std::string>& folders, int answer_fd) {
  become_asking_child(answer_fd);
  auto said = std::chrono::steady_clock::now();
  for (std::size_t index = 0; index < folders.size(); ++index) {
    struct stat info {};
    (void)::stat(folders[index].c_str(), &info);
    const auto now = std::chrono::steady_clock::now();
    if (index + 1 < folders.size() && now - said < kSayEvery) continue;
    const auto answered = static_cast<std::uint32_t>(index + 1);
    if (::write(kAnswerFd, &answered, sizeof answered) != sizeof answered) ::_exit(1);
    said = now;
  }
  ::_exit(0);
}

/// The next four-byte words the children wrote (each written whole), waiting until `deadline`;
/// nothing when the time is up, every child is gone, or the pipe fails.
std::optional<std::vector<std::uint32_t>> next_words(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) return std::nullopt;
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(remaining.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    // Many words at once when they came quickly.
    std::array<std::uint32_t, 1024> words{};
    const ssize_t got = ::read(fd, words.data(), sizeof words);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || got % sizeof(std::uint32_t) != 0) return std::nullopt;
    return std::vector<std::uint32_t>(words.begin(), words.begin() + got / sizeof(std::uint32_t));
  }
}

/// How many folders answered in turn: the last count the child gave, each within `limit` of
/// the one before.
std::size_t collect_in_turn(int answers, std::size_t count, std::chrono::milliseconds limit) {
  std::size_t answered = 0;
  while (answered < count) {
    auto counts = next_words(answers, Clock::now() + limit);
    if (!counts) break;
    answered = std::min<std::size_t>(counts->back(), count);
  }
  return answered;
}

/// Reads the children's answers until all came or the time is up.
std::vector<bool> collect_answers(int answers, std::size_t count, std::chrono::milliseconds limit) {
  std::vector<bool> answered(count, false);
  std::size_t left = count;
  const auto deadline = Clock::now() + limit;
  while (left > 0) {
    auto indexes = next_words(answers, deadline);
    if (!indexes) break;
    for (const std::uint32_t index : *indexes) {
      if (index >= count || answered[index]) continue;
      answered[index] = true;
      --left;
    }
  }
  return answered;
}

}  // namespace

std::vector<bool> folders_answering(const std::vector<std::string>& folders,
                                    std::chrono::milliseconds limit, const StuckProbes& stuck) {
  if (folders.empty()) return {};
  // Without a pipe no folder can be asked, and one not asked must not be touched.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::vector<bool>(folders.size(), false);
  UniqueFd answers(ends[0]);
  UniqueFd answer_end(ends[1]);
  std::vector<pid_t> children(folders.size(), -1);
  for (std::size_t index = 0; index < folders.size(); ++index) {
    if (stuck.still_stuck(folders[index])) continue;  // asleep there since an earlier command
    children[index] = ::fork();
    if (children[index] == 0)
      answer_in_child(folders[index].c_str(), answer_end.get(), static_cast<std::uint32_t>(index));
  }
  answer_end.reset();
  std::vector<bool> answered = collect_answers(answers.get(), folders.size(), limit);
  for (std::size_t index = 0; index < children.size(); ++index) {
    if (children[index] < 0) continue;  // not asked: counted as not answering
    if (answered[index]) {
      (void)::waitpid(children[index], nullptr, 0);
    } else {
      // Not waited for: a call asleep on a dead share may never return.
      (void)::kill(children[index], SIGKILL);
      stuck.remember(folders[index], children[index]);
    }
  }
  return answered;
}

InTurn folders_answering_in_turn(const std::vector<std::string>& folders,
                                 std::chrono::milliseconds limit) {
  if (folders.empty()) return {};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  UniqueFd answers(ends[0]);
  UniqueFd answer_end(ends[1]);
  const pid_t child = ::fork();
  if (child == 0) answer_in_turn(folders, answer_end.get());
  answer_end.reset();
  if (child < 0) return {};
  InTurn outcome{.answered = collect_in_turn(answers.get(), folders.size(), limit)};
  if (outcome.answered == folders.size()) {
    (void)::waitpid(child, nullptr, 0);
  } else {
    (void)::kill(child, SIGKILL);
    outcome.stuck_child = child;
  }
  return outcome;
}

}  // namespace tarnwick::core

#include "core/answering_folders.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/unique_fd.h"

namespace tarnwick::core {
namespace {

constexpr int kAnswerFd = 3;

/// The child: nothing of the parent's stays open but the answer pipe, so a child stuck for good
/// holds no lock, no output pipe of the user interface, nothing.
void become_asking_child(int answer_fd) {
  if (::dup2(answer_fd, kAnswerFd) < 0) ::_exit(1);
  ::close_range(kAnswerFd + 1, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard <= 2; ++standard) (void)::dup2(null, standard);
  if (null > kAnswerFd) ::close(null);
}

/// Asks the folder and says so; an answer that cannot be written is a folder that did not
/// answer: nothing more to do. Four bytes, well below the pipe's atomic size: answers of many
/// children never mix.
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

[[noreturn]] void answer_in_turn(const std::vector<std::string>& folders, int answer_fd) {
  become_asking_child(answer_fd);
  for (std::size_t index = 0; index < folders.size(); ++index) {
    answer(folders[index].c_str(), static_cast<std::uint32_t>(index));
  }
  ::_exit(0);
}

/// Whether the time limit holds for all answers together, or for each after the one before.
enum class Limit { all, each };

/// Reads the children's answers until all came or the time is up.
std::vector<bool> collect_answers(int answers, std::size_t count, std::chrono::milliseconds limit,
                                  Limit applies = Limit::all) {
  std::vector<bool> answered(count, false);
  std::size_t left = count;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (left > 0) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) break;
    pollfd waiting{.fd = answers, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(remaining.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::uint32_t index = 0;
    const ssize_t got = ::read(answers, &index, sizeof index);
    if (got == 0) break;  // every child is gone
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got != sizeof index) break;
    if (index < count && !answered[index]) {
      answered[index] = true;
      --left;
      if (applies == Limit::each) deadline = std::chrono::steady_clock::now() + limit;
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
  const std::vector<bool> answered =
      collect_answers(answers.get(), folders.size(), limit, Limit::each);
  const auto first_silent = std::ranges::find(answered, false);
  InTurn outcome{.answered = static_cast<std::size_t>(first_silent - answered.begin())};
  if (outcome.answered == folders.size()) {
    (void)::waitpid(child, nullptr, 0);
  } else {
    (void)::kill(child, SIGKILL);
    outcome.stuck_child = child;
  }
  return outcome;
}

}  // namespace tarnwick::core

#pragma once
// Several lists of folders measured at the same time, with one du child per file system: the
// folders of one file system share its disk, so they are measured one after another by one
// child, while other file systems (another disk, a card, a share) are measured alongside. Each
// child starts with its first folder and is handed each further folder as soon as it is known
// (see du_streamed_folder_bytes), read in a thread of its own; each list's outcomes are taken
// back in that list's order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/child_input.h"

namespace tarnwick::storage {

class ParallelFolderSizes {
 public:
  explicit ParallelFolderSizes(std::chrono::milliseconds per_folder_limit);
  /// Stops the children still at work (each is killed at its next total, or when its folder's
  /// limit runs out) and waits for them.
  ~ParallelFolderSizes();
  ParallelFolderSizes(const ParallelFolderSizes&) = delete;
  ParallelFolderSizes& operator=(const ParallelFolderSizes&) = delete;

  /// Appends `folder`, which lies on file system `file_system` (a device number), to list
  /// `list` and hands it to that file system's du. Lists are numbered from 0 in the order of
  /// their first folder. Never waits for a child.
  void add(std::size_t list, const std::string& folder, std::uint64_t file_system);

  /// No more folders: each du ends after the ones it was handed. Waits only for the children to
  /// take the names they have not read yet.
  void close_input();

  /// True when outcome(list, index) would not wait.
  bool has_outcome(std::size_t list, std::size_t index);

  /// The bytes of folder `index` of list `list`, as du_streamed_folder_bytes reports them
  /// (nothing when it could not be measured), waiting while its du is still at work on it.
  std::optional<std::uint64_t> outcome(std::size_t list, std::size_t index);

 private:
  struct Child {
    std::deque<std::string> folders;  ///< a deque, so the reading thread's names stay put
    std::vector<std::optional<std::uint64_t>> outcomes;
    bool finished = false;
    core::ChildInput input;  ///< used by the adding thread only
    std::thread worker;
  };
  /// Where a folder of a list went: its child and its position there.
  using Place = std::pair<Child*, std::size_t>;

  Child& child_for(std::uint64_t file_system);
  void start(Child& child);
  void measure(Child& child, core::UniqueFd folder_input);
  static bool has_outcome_locked(const Place& place);

  std::chrono::milliseconds per_folder_limit_;
  // Changed by the adding thread only.
  std::vector<std::unique_ptr<Child>> children_;
  std::map<std::uint64_t, Child*> child_of_file_system_;
  std::vector<std::vector<Place>> lists_;
  std::mutex mutex_;  ///< guards the folders, outcomes and `finished` of every child, and below
  std::condition_variable reported_;
  const Child* awaited_ = nullptr;  ///< the child whose outcome is waited for, if any
  bool stopping_ = false;
};

}  // namespace tarnwick::storage

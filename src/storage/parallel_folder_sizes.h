#pragma once
// Several lists of folders measured at the same time: each list has its own du child, started
// with the list's first folder and handed each further folder as soon as it is known (see
// du_streamed_folder_bytes), read in a thread of its own; each list's outcomes are taken back
// in that list's order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/child_input.h"

namespace tarnwick::storage {

class ParallelFolderSizes {
 public:
  explicit ParallelFolderSizes(std::chrono::milliseconds per_folder_limit);
  /// Stops the lists still at work (each child is killed at its next total, or when its
  /// folder's limit runs out) and waits for them.
  ~ParallelFolderSizes();
  ParallelFolderSizes(const ParallelFolderSizes&) = delete;
  ParallelFolderSizes& operator=(const ParallelFolderSizes&) = delete;

  /// Hands `folder` to list `list`'s du, which starts with the list's first folder. Lists are
  /// numbered from 0 in the order of their first folder. Never waits for a child.
  void add(std::size_t list, const std::string& folder);

  /// No more folders: each du ends after the ones it was handed. Waits only for the children to
  /// take the names they have not read yet.
  void close_input();

  /// True when outcome(list, index) would not wait.
  bool has_outcome(std::size_t list, std::size_t index);

  /// The bytes of folder `index` of list `list`, as du_streamed_folder_bytes reports them
  /// (nothing when it could not be measured), waiting while that list's du is still at work.
  std::optional<std::uint64_t> outcome(std::size_t list, std::size_t index);

 private:
  struct List {
    std::deque<std::string> folders;  ///< a deque, so the reading thread's names stay put
    std::vector<std::optional<std::uint64_t>> outcomes;
    bool finished = false;
    core::ChildInput input;  ///< used by the adding thread only
    std::thread worker;
  };

  void start(List& list);
  void measure(List& list, core::UniqueFd folder_input);
  bool has_outcome_locked(const List& list, std::size_t index) const;

  std::chrono::milliseconds per_folder_limit_;
  std::vector<std::unique_ptr<List>> lists_;  ///< changed by the adding thread only
  std::mutex mutex_;  ///< guards the folders, outcomes and `finished` of every list, and below
  std::condition_variable reported_;
  const List* awaited_ = nullptr;  ///< the list whose outcome is waited for, if any
  bool stopping_ = false;
};

}  // namespace tarnwick::storage

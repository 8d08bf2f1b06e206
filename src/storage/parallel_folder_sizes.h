#pragma once
// Several lists of folders measured at the same time, one du_each_folder_bytes (one du child
// after another, each under its own limits) per list in a thread of its own, with each list's
// outcomes taken back in that list's order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::storage {

class ParallelFolderSizes {
 public:
  /// Starts measuring every list at once.
  ParallelFolderSizes(std::vector<std::vector<std::string>> lists,
                      std::chrono::milliseconds per_folder_limit);
  /// Stops the lists still at work (each child is killed at its next total, or when its
  /// folder's limit runs out) and waits for them.
  ~ParallelFolderSizes();
  ParallelFolderSizes(const ParallelFolderSizes&) = delete;
  ParallelFolderSizes& operator=(const ParallelFolderSizes&) = delete;

  /// The bytes of folder `index` of list `list`, as du_each_folder_bytes reports them (nothing
  /// when it could not be measured), waiting while that list's du is still at work.
  std::optional<std::uint64_t> outcome(std::size_t list, std::size_t index);

 private:
  void measure(std::size_t list);

  std::vector<std::vector<std::string>> lists_;
  std::chrono::milliseconds per_folder_limit_;
  std::mutex mutex_;
  std::condition_variable reported_;
  std::vector<std::vector<std::optional<std::uint64_t>>> outcomes_;  ///< per list, in order
  std::vector<bool> finished_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tarnwick::storage

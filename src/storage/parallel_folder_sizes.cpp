#include "storage/parallel_folder_sizes.h"

#include <system_error>

#include "storage/disk_usage.h"

namespace tarnwick::storage {

ParallelFolderSizes::ParallelFolderSizes(std::vector<std::vector<std::string>> lists,
                                         std::chrono::milliseconds per_folder_limit)
    : lists_(std::move(lists)),
      per_folder_limit_(per_folder_limit),
      outcomes_(lists_.size()),
      finished_(lists_.size(), false) {
  workers_.reserve(lists_.size());
  for (std::size_t list = 0; list < lists_.size(); ++list) {
    try {
      workers_.emplace_back(&ParallelFolderSizes::measure, this, list);
    } catch (const std::system_error&) {
      // No thread to spare: this list is measured here and now instead.
      measure(list);
    }
  }
}

ParallelFolderSizes::~ParallelFolderSizes() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (std::thread& worker : workers_) worker.join();
}

std::optional<std::uint64_t> ParallelFolderSizes::outcome(std::size_t list, std::size_t index) {
  std::unique_lock lock(mutex_);
  reported_.wait(lock, [&] { return outcomes_[list].size() > index || finished_[list]; });
  return index < outcomes_[list].size() ? outcomes_[list][index] : std::nullopt;
}

void ParallelFolderSizes::measure(std::size_t list) {
  du_each_folder_bytes(lists_[list], per_folder_limit_,
                       [&](std::size_t /*index*/, std::optional<std::uint64_t> bytes) {
                         const std::lock_guard lock(mutex_);
                         outcomes_[list].push_back(bytes);
                         reported_.notify_all();
                         return !stopping_;
                       });
  const std::lock_guard lock(mutex_);
  finished_[list] = true;
  reported_.notify_all();
}

}  // namespace tarnwick::storage

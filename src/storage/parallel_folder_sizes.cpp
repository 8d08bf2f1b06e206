#include "storage/parallel_folder_sizes.h"

#include <system_error>

#include "storage/disk_usage.h"

namespace tarnwick::storage {

ParallelFolderSizes::ParallelFolderSizes(std::chrono::milliseconds per_folder_limit)
    : per_folder_limit_(per_folder_limit) {}

ParallelFolderSizes::~ParallelFolderSizes() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (auto& list : lists_) {
    list->input.close();
    if (list->worker.joinable()) list->worker.join();
  }
}

void ParallelFolderSizes::add(std::size_t list_index, const std::string& folder) {
  while (lists_.size() <= list_index) lists_.push_back(std::make_unique<List>());
  List& list = *lists_[list_index];
  bool first;
  {
    const std::lock_guard lock(mutex_);
    first = list.folders.empty();
    list.folders.push_back(folder);
  }
  if (first) start(list);
  std::string name = folder;
  name.push_back('\0');
  list.input.write(name);
}

void ParallelFolderSizes::start(List& list) {
  core::UniqueFd child_end;
  auto input = core::ChildInput::open(child_end);
  try {
    if (input) {
      list.input = std::move(*input);
      list.worker = std::thread(&ParallelFolderSizes::measure, this, std::ref(list),
                                std::move(child_end));
      return;
    }
  } catch (const std::system_error&) {
    list.input.close();
  }
  // No channel or no thread to spare: the list is given up, each of its folders failing.
  const std::lock_guard lock(mutex_);
  list.finished = true;
}

void ParallelFolderSizes::close_input() {
  std::vector<core::ChildInput*> inputs;
  for (auto& list : lists_) inputs.push_back(&list->input);
  core::finish_inputs(inputs, [&](std::size_t index) {
    const std::lock_guard lock(mutex_);
    return lists_[index]->finished;
  });
}

bool ParallelFolderSizes::has_outcome_locked(const List& list, std::size_t index) const {
  return list.outcomes.size() > index || list.finished;
}

bool ParallelFolderSizes::has_outcome(std::size_t list_index, std::size_t index) {
  const std::lock_guard lock(mutex_);
  return has_outcome_locked(*lists_.at(list_index), index);
}

std::optional<std::uint64_t> ParallelFolderSizes::outcome(std::size_t list_index,
                                                          std::size_t index) {
  const List& list = *lists_.at(list_index);
  std::unique_lock lock(mutex_);
  awaited_ = &list;
  reported_.wait(lock, [&] { return has_outcome_locked(list, index); });
  awaited_ = nullptr;
  return index < list.outcomes.size() ? list.outcomes[index] : std::nullopt;
}

void ParallelFolderSizes::measure(List& list, core::UniqueFd folder_input) {
  const auto folder_at = [&](std::size_t index) -> const std::string* {
    const std::lock_guard lock(mutex_);
    return index < list.folders.size() ? &list.folders[index] : nullptr;
  };
  du_streamed_folder_bytes(std::move(folder_input), folder_at, per_folder_limit_,
                           [&](std::size_t /*index*/, std::optional<std::uint64_t> bytes) {
                             const std::lock_guard lock(mutex_);
                             list.outcomes.push_back(bytes);
                             // Only the one waiting needs waking, and only for its own list.
                             if (awaited_ == &list) reported_.notify_one();
                             return !stopping_;
                           });
  const std::lock_guard lock(mutex_);
  list.finished = true;
  reported_.notify_one();
}

}  // namespace tarnwick::storage

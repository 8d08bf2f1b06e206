/*
 * add records each folder under its file system's child and under its list, starts the child's
 * thread on its first folder, and writes each name into the child's input. The thread appends each
 * reported size to the child's outcomes. A Place maps a list index to a child and a position, and
 * outcome waits on the shared condition variable until that position is filled or the child has
 * finished. One mutex guards folders, outcomes, finished, awaited_ and stopping_, while the inputs
 * and maps are touched by the adding thread only.
 */
#include "storage/parallel_folder_sizes.h"

#include "core/thread_start.h"
#include "storage/disk_usage.h"

namespace tarnwick::storage {

ParallelFolderSizes::ParallelFolderSizes(std::chrono::milliseconds per_folder_limit)
    : per_folder_limit_(per_folder_limit) {}

ParallelFolderSizes::~ParallelFolderSizes() {
  {
    const std::lock_guard lock(mutex_);
    // Each child's report callback returns !stopping_, so after this every child's next total is
    // answered with false.
    stopping_ = true;
  }
  for (auto& child : children_) {
    // Each input is closed before its join, so a child reading names learns that no more will
    // come.
    child->input.close();
    if (child->worker.joinable()) child->worker.join();
  }
}

void ParallelFolderSizes::add(std::size_t list, const std::string& folder,
                              std::uint64_t file_system) {
  Child& child = child_for(file_system);
  std::size_t position;
  {
    const std::lock_guard lock(mutex_);
    // The position is taken under the lock because the child's thread reads the same deque through
    // folder_at.
    position = child.folders.size();
    child.folders.push_back(folder);
  }
  if (lists_.size() <= list) lists_.resize(list + 1);
  lists_[list].emplace_back(&child, position);
  // Only the first folder starts the child, so the channel and thread exist before any name is
  // written.
  if (position == 0) start(child);
  std::string name = folder;
  // A NUL ends each name, a byte no path can contain, so names holding newlines stay whole.
  name.push_back('\0');
  child.input.write(name);
}

ParallelFolderSizes::Child& ParallelFolderSizes::child_for(std::uint64_t file_system) {
  auto [found, added] = child_of_file_system_.try_emplace(file_system, nullptr);
  // children_ owns each Child through unique_ptr, so the Child* held in the map and in each Place
  // stays valid as the vector grows.
  if (added) found->second = children_.emplace_back(std::make_unique<Child>()).get();
  return *found->second;
}

void ParallelFolderSizes::start(Child& child) {
  core::UniqueFd child_end;
  auto input = core::ChildInput::open(child_end);
  if (input) {
    child.input = std::move(*input);
    auto worker = core::start_thread(
        [this, &child, end = std::move(child_end)]() mutable { measure(child, std::move(end)); });
    if (worker) {
      child.worker = std::move(*worker);
      return;
    }
    child.input.close();
  }
  // No channel or no thread to spare: the child is given up, each of its folders failing. A
  // folder's outcome holds no reason, so the system's is not kept.
  const std::lock_guard lock(mutex_);
  // A finished child with no outcomes makes every outcome of its folders empty, and none of them
  // waits.
  child.finished = true;
}

void ParallelFolderSizes::close_input() {
  std::vector<core::ChildInput*> inputs;
  for (auto& child : children_) inputs.push_back(&child->input);
  core::finish_inputs(inputs, [&](std::size_t index) {
    const std::lock_guard lock(mutex_);
    // finished is read under the lock because the child's thread sets it.
    return children_[index]->finished;
  });
}

bool ParallelFolderSizes::has_outcome_locked(const Place& place) {
  const auto& [child, position] = place;
  // Example: a child that finished after two reports makes position 1 ready with its size, and
  // position 4 ready with nothing.
  return child->outcomes.size() > position || child->finished;
}

bool ParallelFolderSizes::has_outcome(std::size_t list, std::size_t index) {
  const Place& place = lists_.at(list).at(index);
  const std::lock_guard lock(mutex_);
  return has_outcome_locked(place);
}

std::optional<std::uint64_t> ParallelFolderSizes::outcome(std::size_t list, std::size_t index) {
  const Place& place = lists_.at(list).at(index);
  const auto& [child, position] = place;
  std::unique_lock lock(mutex_);
  // awaited_ lets the measuring threads wake this waiter only when they report for its child.
  awaited_ = child;
  reported_.wait(lock, [&] { return has_outcome_locked(place); });
  awaited_ = nullptr;
  // A position the child never reached, because it finished first, gives nothing.
  return position < child->outcomes.size() ? child->outcomes[position] : std::nullopt;
}

void ParallelFolderSizes::measure(Child& child, core::UniqueFd folder_input) {
  const auto folder_at = [&](std::size_t index) -> const std::string* {
    const std::lock_guard lock(mutex_);
    // An index not yet added gives nullptr, and the deque keeps earlier names at their addresses
    // while add appends new ones.
    return index < child.folders.size() ? &child.folders[index] : nullptr;
  };
  du_streamed_folder_bytes(std::move(folder_input), folder_at, per_folder_limit_,
                           [&](std::size_t /*index*/, std::optional<std::uint64_t> bytes) {
                             const std::lock_guard lock(mutex_);
                             child.outcomes.push_back(bytes);
                             // Only the one waiting needs waking, and only for its own child.
                             if (awaited_ == &child) reported_.notify_one();
                             // The index is ignored, so each outcome is appended and a position
                             // matches its folder only while reports arrive in folder order.
                             return !stopping_;
                           });
  const std::lock_guard lock(mutex_);
  // finished is set, and a waiter woken, however du stopped, including when start or the channel
  // failed earlier.
  child.finished = true;
  reported_.notify_one();
}

}  // namespace tarnwick::storage

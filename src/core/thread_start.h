#pragma once
// Starting a thread as a Result: std::thread reports a thread it cannot start only by throwing.

#include <system_error>
#include <thread>
#include <utility>

#include "core/error.h"

namespace tarnwick::core {

/// A thread running `work`, or the system's reason why none could be started.
template <class Work>
Result<std::thread> start_thread(Work&& work) {
  try {
    return std::thread(std::forward<Work>(work));
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
}

}  // namespace tarnwick::core

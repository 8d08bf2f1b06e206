#pragma once
// Calls into Asio as Results: Asio reports a runtime, socket or timer it cannot make, or a
// runtime that cannot run, only by throwing.

#include <boost/system/system_error.hpp>
#include <type_traits>
#include <utility>

#include "core/error.h"

namespace tarnwick::steam {

/// What `call` returns, or the reason an Asio call inside it threw. `call` makes Asio calls
/// only: code of the program's own does not run under this catch.
template <class Call>
core::Result<std::invoke_result_t<Call>> asio_call(Call&& call) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
      std::forward<Call>(call)();
      return {};
    } else {
      return std::forward<Call>(call)();
    }
  } catch (const boost::system::system_error& error) {
    return core::fail(error.what());
  }
}

}  // namespace tarnwick::steam

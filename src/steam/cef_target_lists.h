#pragma once
// The target lists of several debugging ports, asked for all at once under one deadline: a port
// that accepts and never answers then costs the time limit once, however many there are.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json_output.h"

namespace tarnwick::steam {

/// GET http://127.0.0.1:{port}/json/list on every port at once, on `runtime`, each answer
/// parsed; one result per port, in the order of `ports`. A request still under way when `limit`
/// has passed since the start fails with a timeout. The failures: "cef json/list: {error}",
/// "cef json/list HTTP {status}", "cef json/list body: {error}"; the whole fails when Asio
/// cannot make or run the requests.
core::Result<std::vector<core::Result<core::Json>>> fetch_target_lists(
    boost::asio::io_context& runtime, const std::vector<std::uint16_t>& ports,
    std::chrono::milliseconds limit);

}  // namespace tarnwick::steam

#pragma once
// The two scripts that remove a game's Steam entries through the running Steam client.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/json_output.h"
#include "steam/cef_client.h"

namespace tarnwick::steam {

/// The shortcut removal script for the app id, ready to evaluate.
std::string remove_shortcut_expression(std::uint32_t appid);

/// The collection cleanup script for the app id, ready to evaluate.
std::string remove_from_collections_expression(std::uint32_t appid);

/// Removes the shortcut in the running client: its result object ({"ok", "error",
/// "removedAppid", "tried", "via"}) or cef_evaluate's error text.
core::Result<core::Json> live_remove_shortcut(std::uint32_t appid, std::chrono::nanoseconds limit,
                                              const CefOptions& options = {});

/// Takes the app out of every user collection in the running client: its result object
/// ({"ok", "removedFrom", "errors", "error", "via"}) or cef_evaluate's error text.
core::Result<core::Json> live_remove_from_collections(std::uint32_t appid,
                                                      std::chrono::nanoseconds limit,
                                                      const CefOptions& options = {});

}  // namespace tarnwick::steam

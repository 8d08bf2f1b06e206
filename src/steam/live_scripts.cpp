#include "steam/live_scripts.h"

#include <string_view>

#include "steam/scripts/remove_from_collections_js.h"
#include "steam/scripts/remove_shortcut_js.h"

namespace tarnwick::steam {
namespace {

/// Where each script file leaves its candidate ids out; the program writes them in.
constexpr std::string_view kCandidatesPlaceholder =
    "/* app id as signed 32 bits, app id as unsigned */";

static_assert(kRemoveShortcutScript.find(kCandidatesPlaceholder) != std::string_view::npos);
static_assert(kRemoveFromCollectionsScript.find(kCandidatesPlaceholder) != std::string_view::npos);

/// The script with the app id's two forms in place of the placeholder: its 32 bits read as a
/// signed number (negative for shortcut ids, which have the top bit set), then as unsigned.
/// Only two decimal numbers are inserted, so nothing needs escaping.
std::string with_candidates(std::string_view script, std::uint32_t appid) {
  const auto at = script.find(kCandidatesPlaceholder);
  return std::string(script.substr(0, at))
      .append(std::to_string(static_cast<std::int32_t>(appid)))
      .append(", ")
      .append(std::to_string(appid))
      .append(script.substr(at + kCandidatesPlaceholder.size()));
}

}  // namespace

std::string remove_shortcut_expression(std::uint32_t appid) {
  return with_candidates(kRemoveShortcutScript, appid);
}

std::string remove_from_collections_expression(std::uint32_t appid) {
  return with_candidates(kRemoveFromCollectionsScript, appid);
}

core::Result<core::Json> live_remove_shortcut(std::uint32_t appid, std::chrono::nanoseconds limit,
                                              const CefOptions& options) {
  return cef_evaluate(remove_shortcut_expression(appid), true, limit, options);
}

core::Result<core::Json> live_remove_from_collections(std::uint32_t appid,
                                                      std::chrono::nanoseconds limit,
                                                      const CefOptions& options) {
  return cef_evaluate(remove_from_collections_expression(appid), true, limit, options);
}

}  // namespace tarnwick::steam

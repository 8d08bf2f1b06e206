#pragma once
// Steam shortcut trees shaped like the ones Steam writes, for tests of the shortcuts.vdf code.

#include <cstdint>
#include <string>
#include <vector>

#include "steam/vdf_tree.h"

namespace tarnwick::testing {

/// A shortcuts.vdf in Steam's binary layout, built byte by byte so that the program's own
/// codec is not what makes a test's file.
class ShortcutsFile {
 public:
  void add(std::uint32_t app_id, const std::string& name, const std::string& launch_options);
  std::string bytes() const;

 private:
  std::string body_;
  int count_ = 0;
};

/// The shortcuts.vdf of a player who added the Lutris games Foo and Bar to Steam (app ids
/// 3000000002 and 3000000001) besides another game's shortcut (3000000003).
std::string foo_and_bar_shortcuts(std::int64_t foo_id, std::int64_t bar_id);

/// An item with a UTF-8 key.
steam::VdfItem vdf_item(std::string key, steam::VdfValue value);

/// A String value holding UTF-8 text.
steam::VdfValue vdf_string(std::string text);

/// One entry with the fields Steam gives a shortcut, in Steam's order, with a "tags" map.
steam::VdfMap shortcut_entry(std::int32_t app_id, const std::string& name,
                             const std::string& launch_options);

/// The launch options Lutris gives its shortcuts: "lutris:rungameid/<id>".
std::string lutris_launch_options(std::int64_t game_id);

/// A whole file's root: the map "shortcuts" with the entries keyed "0", "1", ...
steam::VdfMap shortcuts_root(const std::vector<steam::VdfMap>& entries);

}  // namespace tarnwick::testing

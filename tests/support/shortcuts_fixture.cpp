/*
 * Builds Steam shortcut data for tests in two ways. ShortcutsFile appends the binary VDF bytes
 * directly, and foo_and_bar_shortcuts uses it. The vdf_item, vdf_string, shortcut_entry and
 * shortcuts_root helpers build steam::VdfMap trees instead.
 */
#include "support/shortcuts_fixture.h"

namespace tarnwick::testing {

void ShortcutsFile::add(std::uint32_t app_id, const std::string& name,
                        const std::string& launch_options) {
  // Each entry opens a nested map (type byte 0) keyed by its decimal position, "0", "1" and so on,
  // by count_.
  body_ += '\0' + std::to_string(count_++) + '\0';
  body_ += '\x02' + std::string("appid") + '\0';
  // The app id is written as four bytes, least significant first. 3000000001 is 0xB2D05E01, so the
  // bytes are 01 5E D0 B2.
  for (int shift = 0; shift < 32; shift += 8) body_ += static_cast<char>((app_id >> shift) & 0xff);
  // String fields are type byte 1, the key, then the NUL-terminated text.
  body_ += '\x01' + std::string("AppName") + '\0' + name + '\0';
  body_ += '\x01' + std::string("LaunchOptions") + '\0' + launch_options + '\0';
  // Byte 8 closes the entry's map.
  body_ += '\x08';
}

std::string ShortcutsFile::bytes() const {
  // The two trailing 8 bytes close the "shortcuts" map and then the root.
  return '\0' + std::string("shortcuts") + '\0' + body_ + "\x08\x08";
}

using steam::VdfItem;
using steam::VdfMap;
using steam::VdfValue;

VdfItem vdf_item(std::string key, VdfValue value) {
  return VdfItem{steam::VdfText{std::move(key), false}, std::move(value)};
}

VdfValue vdf_string(std::string text) { return steam::VdfText{std::move(text), false}; }

VdfMap shortcut_entry(std::int32_t app_id, const std::string& name,
                      const std::string& launch_options) {
  // The fields keep this fixed order, with fixed values apart from the id, the name, the icon path
  // built from the name and the launch options.
  return {
      vdf_item("appid", app_id),
      vdf_item("AppName", vdf_string(name)),
      vdf_item("Exe", vdf_string("\"/usr/bin/lutris\"")),
      vdf_item("StartDir", vdf_string("\"/usr/bin/\"")),
      vdf_item("icon",
               vdf_string("/home/deck/.local/share/icons/hicolor/128x128/apps/" + name + ".png")),
      vdf_item("ShortcutPath", vdf_string("")),
      vdf_item("LaunchOptions", vdf_string(launch_options)),
      vdf_item("IsHidden", std::int32_t{0}),
      vdf_item("AllowDesktopConfig", std::int32_t{1}),
      vdf_item("AllowOverlay", std::int32_t{1}),
      vdf_item("OpenVR", std::int32_t{0}),
      vdf_item("Devkit", std::int32_t{0}),
      vdf_item("DevkitGameID", vdf_string("")),
      vdf_item("DevkitOverrideAppID", std::int32_t{0}),
      vdf_item("LastPlayTime", std::int32_t{1718000000}),
      vdf_item("FlatpakAppID", vdf_string("")),
      vdf_item("tags", VdfMap{vdf_item("0", vdf_string("Lutris"))}),
  };
}

std::string foo_and_bar_shortcuts(std::int64_t foo_id, std::int64_t bar_id) {
  ShortcutsFile shortcuts;
  // Bar is added first, so it takes key "0" and Foo key "1".
  shortcuts.add(3000000001u, "Bar", lutris_launch_options(bar_id));
  shortcuts.add(3000000002u, "Foo", lutris_launch_options(foo_id));
  // Game id 999 gives a Lutris shortcut that stands for neither Foo nor Bar.
  shortcuts.add(3000000003u, "Other", lutris_launch_options(999));
  return shortcuts.bytes();
}

std::string lutris_launch_options(std::int64_t game_id) {
  return "lutris:rungameid/" + std::to_string(game_id);
}

VdfMap shortcuts_root(const std::vector<VdfMap>& entries) {
  VdfMap shortcuts;
  for (const VdfMap& entry : entries) {
    // The key is the count of entries so far, so the keys run "0", "1", "2" in the order given.
    shortcuts.push_back(vdf_item(std::to_string(shortcuts.size()), entry));
  }
  return {vdf_item("shortcuts", std::move(shortcuts))};
}

}  // namespace tarnwick::testing

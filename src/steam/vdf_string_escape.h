#pragma once
// Backslash escapes of quoted strings in Steam's text key-value files (localconfig.vdf).

#include <string>
#include <string_view>

namespace tarnwick::steam {

/// \" gives ", \\ gives \, \n a line feed, \t a tab; any other backslash, also one at the
/// very end, stays as it stands together with what follows it.
std::string unescape_vdf_string(std::string_view escaped);

/// The reverse for the four characters above; everything else is copied.
std::string escape_vdf_string(std::string_view text);

}  // namespace tarnwick::steam

#pragma once
// The user's collections as localconfig.vdf keeps them: a JSON document, escaped into the
// quoted value of the key "user-collections".

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace tarnwick::steam {

/// Takes `app_id` out of the "added" list of every collection in the user-collections string
/// of the localconfig.vdf at `path`, and rewrites only that string's bytes when a list
/// changed. Gives the ids of the changed collections in ascending byte order; none when the
/// file, the string or a JSON object in it is missing. Fails with the reason.
core::Result<std::vector<std::string>> remove_from_localconfig_collections(const std::string& path,
                                                                           std::uint32_t app_id);

/// The same edit on the file's text in memory: `text` is changed only when a list changed.
core::Result<std::vector<std::string>> remove_from_user_collections(std::string& text,
                                                                    std::uint32_t app_id);

}  // namespace tarnwick::steam

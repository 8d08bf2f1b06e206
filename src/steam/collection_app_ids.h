#pragma once
// A shortcut's app id as Steam's collection files hold it in their "added" lists.

#include <cstdint>

#include "core/json_output.h"

namespace tarnwick::steam {

/// Whether `entry` stands for `app_id`: a JSON integer or a decimal string ("+" or "-" and
/// digits only) equal to the id read as unsigned (u) or as signed 32-bit (s), or to s + 2^32.
/// Fractions ("12345.0"), padded strings (" 12345") and other kinds never match.
bool is_app_id_entry(const core::Json& entry, std::uint32_t app_id);

/// Removes every entry of the array `added` that stands for `app_id`, keeping the order of the
/// rest. True when something was removed.
bool remove_app_id_entries(core::Json& added, std::uint32_t app_id);

}  // namespace tarnwick::steam

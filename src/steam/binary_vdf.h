#pragma once
// Steam's binary key-value format in memory: bytes to tree and back.

#include <string>
#include <string_view>

#include "core/error.h"
#include "steam/vdf_error.h"
#include "steam/vdf_tree.h"

namespace tarnwick::steam {

/// The items of the root map, read in one pass. The root map may lack its end byte; bytes
/// after it are ignored. Never repairs anything: the first fault fails the whole read, with its
/// offset (vdf_fault_offset).
core::Result<VdfMap> parse_binary_vdf(std::string_view bytes);

/// The bytes of the root map's items followed by its end byte. An unchanged tree parsed from
/// a well-formed file gives that file back byte for byte.
std::string encode_binary_vdf(const VdfMap& root);

}  // namespace tarnwick::steam

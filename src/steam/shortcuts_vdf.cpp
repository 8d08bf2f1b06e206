/*
 * Reads a shortcuts.vdf as bytes capped at core::kFileReadLimit and parses them as binary VDF.
 * Writes a tree back by encoding it and handing the bytes to core::replace_file.
 */
#include "steam/shortcuts_vdf.h"

#include "core/file_io.h"
#include "steam/binary_vdf.h"

namespace tarnwick::steam {

core::Result<VdfMap> read_shortcuts_vdf(const std::string& path) {
  auto bytes = core::read_bytes_limited(path, core::kFileReadLimit);
  // Only read failures get the prefix; parse faults pass through with their own text.
  if (!bytes) return std::unexpected(bytes.error().prefixed("io error: "));
  return parse_binary_vdf(*bytes);
}

core::Result<void> write_shortcuts_vdf(const std::string& path, const VdfMap& root) {
  return core::replace_file(path, encode_binary_vdf(root));
}

}  // namespace tarnwick::steam

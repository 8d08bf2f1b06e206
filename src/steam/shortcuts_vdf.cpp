#include "steam/shortcuts_vdf.h"

#include "core/file_io.h"
#include "steam/binary_vdf.h"

namespace tarnwick::steam {

std::expected<VdfMap, VdfError> read_shortcuts_vdf(const std::string& path) {
  auto bytes = core::read_bytes_limited(path, core::kFileReadLimit);
  if (!bytes) {
    return std::unexpected(
        VdfError{.kind = VdfError::Kind::io, .io_text = bytes.error().message()});
  }
  return parse_binary_vdf(*bytes);
}

core::Result<void> write_shortcuts_vdf(const std::string& path, const VdfMap& root) {
  return core::replace_file(path, encode_binary_vdf(root));
}

}  // namespace tarnwick::steam

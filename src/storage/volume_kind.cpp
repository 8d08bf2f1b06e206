/*
 * Sorts a volume's saved kind text into local, network or other, once at construction, by its
 * lower-cased text.
 */
#include "storage/volume_kind.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/text.h"

namespace tarnwick::storage {
namespace {

constexpr std::array<std::string_view, 4> kNetworkKinds = {"nas", "nfs", "smb", "cifs"};

}  // namespace

VolumeKind::VolumeKind(std::optional<std::string> text) : text_(std::move(text)) {
  // A missing kind lowers to empty text and so stays "other".
  const std::string lower = text_ ? core::to_lower(*text_) : std::string();
  // Only the exact text matches: "local " with a trailing space is not local.
  if (lower == "local") {
    family_ = Family::local;
  } else if (std::ranges::find(kNetworkKinds, lower) != kNetworkKinds.end()) {
    family_ = Family::network;
  }
}

}  // namespace tarnwick::storage

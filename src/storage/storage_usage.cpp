#include "storage/storage_usage.h"

#include <algorithm>
#include <array>

#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "storage/storage_listing.h"

namespace tarnwick::storage {
namespace {

constexpr std::array<std::string_view, 4> kNetworkKinds = {"nas", "nfs", "smb", "cifs"};

}  // namespace

bool is_network_kind(const VolumeEntry& entry) {
  return std::ranges::find(kNetworkKinds, lower_kind(entry)) != kNetworkKinds.end();
}

std::optional<std::string> du_total_field(std::string_view limit_secs, std::string_view size_flag,
                                          const std::string& path) {
  auto result =
      core::run_captured({"timeout", std::string(limit_secs), "du", std::string(size_flag), path});
  if (!result || !result->succeeded() || !core::is_valid_utf8(result->out)) return std::nullopt;
  auto fields = core::split_whitespace(result->out);
  if (fields.empty()) return std::nullopt;
  return std::string(fields.front());
}

std::optional<std::uint64_t> measure_volume_usage(const VolumeEntry& entry) {
  if (is_network_kind(entry) || !core::is_existing_dir(entry.root_path)) return std::nullopt;
  auto field = du_total_field("30", "-sk", entry.root_path);
  if (!field) return std::nullopt;
  auto bytes = parse_kibibytes(*field);
  // du never reports a negative total; one that does is as unusable as no answer.
  if (!bytes || *bytes < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*bytes);
}

}  // namespace tarnwick::storage

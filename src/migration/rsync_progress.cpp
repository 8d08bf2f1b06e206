#include "migration/rsync_progress.h"

#include "core/decimal.h"
#include "core/regex.h"
#include "core/text.h"

namespace tarnwick::migration {

std::optional<std::int64_t> rsync_percent(std::string_view line) {
  if (!core::is_valid_utf8(line)) return std::nullopt;
  static const core::Regex kPercent("(\\d+)%");
  auto match = kPercent.find(line);
  if (!match) return std::nullopt;
  // \d also matches other scripts' digits, which do not parse and give nothing.
  return core::parse_signed_decimal(*match->groups[0]);
}

}  // namespace tarnwick::migration

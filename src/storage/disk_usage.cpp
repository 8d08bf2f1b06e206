#include "storage/disk_usage.h"

#include <vector>

#include "core/decimal.h"
#include "core/process.h"
#include "core/text.h"

namespace tarnwick::storage {

std::optional<std::uint64_t> du_total(const std::string& path, DuUnit unit,
                                      std::optional<unsigned> limit_secs) {
  std::vector<std::string> argv = {"du", unit == DuUnit::kibibytes ? "-sk" : "-sb", path};
  if (limit_secs) argv.insert(argv.begin(), {"timeout", std::to_string(*limit_secs)});
  auto result = core::run_captured(argv);
  if (!result || !result->succeeded()) return std::nullopt;
  // The path after the count may be in any encoding; a count with a stray byte is no count.
  const std::string output = core::to_valid_utf8(result->out);
  auto fields = core::split_whitespace(output);
  if (fields.empty()) return std::nullopt;
  return core::parse_unsigned_decimal(fields.front());
}

}  // namespace tarnwick::storage

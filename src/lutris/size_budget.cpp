#include "lutris/size_budget.h"

#include "core/decimal.h"
#include "core/environment.h"
#include "core/text.h"

namespace tarnwick::lutris {

std::uint64_t sizes_budget_secs_from(std::optional<std::string_view> value) {
  if (!value || !core::is_valid_utf8(*value)) return kDefaultSizesBudgetSecs;
  auto secs = core::parse_unsigned_decimal(core::trim(*value));
  // A zero budget would measure nothing ever; it is taken as a mistake, like a malformed one.
  if (!secs || *secs == 0) return kDefaultSizesBudgetSecs;
  return *secs;
}

std::uint64_t sizes_budget_secs() {
  return sizes_budget_secs_from(core::raw_env(kSizesBudgetVariable));
}

}  // namespace tarnwick::lutris

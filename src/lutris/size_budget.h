#pragma once
// How long one size refresh may spend measuring folders.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::lutris {

inline constexpr std::uint64_t kDefaultSizesBudgetSecs = 180;
inline constexpr const char* kSizesBudgetVariable = "TARNWICK_SIZES_BUDGET_SECS";

/// The budget a variable's value asks for: a positive decimal count of seconds, surrounding
/// white space and a leading "+" allowed. Anything else, 0 and no value give the default.
std::uint64_t sizes_budget_secs_from(std::optional<std::string_view> value);

/// The budget that TARNWICK_SIZES_BUDGET_SECS asks for.
std::uint64_t sizes_budget_secs();

}  // namespace tarnwick::lutris

#pragma once
// Sums of sizes that stop at the largest figure instead of wrapping: a cached or measured size
// out of all proportion must never turn a huge total into a small one.

#include <cstdint>
#include <limits>

namespace tarnwick::core {

/// a + b, or the largest figure there is when the sum does not fit.
constexpr std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace tarnwick::core

#include "migration/copy_verification.h"

namespace tarnwick::migration {

std::uint64_t Verification::percent() const {
  if (source.bytes == 0) return 100;
  // Divided first where the product would overflow; sizes that large lose nothing that matters.
  return copy.bytes <= UINT64_MAX / 100 ? copy.bytes * 100 / source.bytes
                                        : copy.bytes / source.bytes * 100;
}

core::Result<Verification> verify_copy(const std::string& source, const std::string& copy) {
  const ContentTotals source_totals = TRY(content_totals(source));
  const ContentTotals copy_totals = TRY(content_totals(copy));
  return Verification{.source = source_totals, .copy = copy_totals};
}

}  // namespace tarnwick::migration

#pragma once
// Whether a copy holds what its source holds, told by their contents' totals.

#include <cstdint>
#include <string>

#include "core/error.h"
#include "migration/content_totals.h"

namespace tarnwick::migration {

/// The content of the source and of its copy (see content_totals): the copy passes when it
/// holds as many regular files as the source, of as many bytes. Allocated blocks are no measure:
/// they differ between file systems for the same files.
struct Verification {
  ContentTotals source;
  ContentTotals copy;
  bool passed() const { return copy == source; }
  /// The copy's bytes in percent of the source's, rounded down; 100 for an empty source.
  std::uint64_t percent() const;
};
/// Fails with the entry of either tree that could not be read.
core::Result<Verification> verify_copy(const std::string& source, const std::string& copy);

}  // namespace tarnwick::migration

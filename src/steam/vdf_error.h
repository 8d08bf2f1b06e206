#pragma once
// Why a binary key-value file could not be read, as the error its read fails with.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/error.h"

namespace tarnwick::steam {

/// Maps may be nested this many levels below the root.
inline constexpr int kVdfMaxDepth = 64;

/// The first fault met in the data. Kept this small while parsing; the message is only made
/// once the read has failed.
struct VdfFault {
  enum class Kind {
    truncated,       ///< the data ends inside the item whose part starts at `offset`
    unknown_type,    ///< `type_byte` is no value kind; `offset` is where the value starts
    nested_too_deep  ///< a map starting at `offset` lies more than kVdfMaxDepth levels down
  };

  Kind kind = Kind::truncated;
  std::size_t offset = 0;
  std::uint8_t type_byte = 0;
};

/// The error a read fails with: the text shown to the user, such as "truncated shortcuts.vdf
/// at offset 12", carrying the offset for vdf_fault_offset.
core::Error vdf_error(const VdfFault& fault);

/// Where in the data the fault lies; nothing for a file that could not be read at all.
std::optional<std::size_t> vdf_fault_offset(const core::Error& error);

}  // namespace tarnwick::steam

#pragma once
// Why a binary key-value file could not be read.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::steam {

/// Maps may be nested this many levels below the root.
inline constexpr int kVdfMaxDepth = 64;

struct VdfError {
  enum class Kind {
    io,              ///< the file could not be read; `io_text` says why
    truncated,       ///< the data ends inside the item whose part starts at `offset`
    unknown_type,    ///< `type_byte` is no value kind; `offset` is where the value starts
    nested_too_deep  ///< a map starting at `offset` lies more than kVdfMaxDepth levels down
  };

  Kind kind = Kind::io;
  std::size_t offset = 0;
  std::uint8_t type_byte = 0;
  std::string io_text;

  /// The text shown to the user, such as "truncated shortcuts.vdf at offset 12".
  std::string message() const;

  bool operator==(const VdfError&) const = default;
};

}  // namespace tarnwick::steam

#pragma once
// The tree of one binary key-value file as it was read: every item in file order with every
// value kind the format has, including kinds the program never looks at, so that a file
// written back differs only where the program changed something.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "steam/vdf_text.h"

namespace tarnwick::steam {

struct VdfItem;

/// The items of one map, in file order.
using VdfMap = std::vector<VdfItem>;

/// UTF-16 code units, kept as the raw bytes between the value's start and its terminator.
struct VdfWideString {
  std::string bytes;
  bool operator==(const VdfWideString&) const = default;
};

/// A 32-bit float kept as its bit pattern, so that no conversion can change it.
struct VdfFloat {
  std::uint32_t bits = 0;
  bool operator==(const VdfFloat&) const = default;
};

struct VdfPointer {
  std::uint32_t value = 0;
  bool operator==(const VdfPointer&) const = default;
};

struct VdfColor {
  std::uint32_t value = 0;
  bool operator==(const VdfColor&) const = default;
};

/// One value; the alternatives' order is irrelevant to the file, whose type bytes are fixed.
using VdfValue = std::variant<VdfMap, VdfText, VdfWideString, std::int32_t, VdfFloat, VdfPointer,
                              VdfColor, std::uint64_t, std::int64_t>;

struct VdfItem {
  VdfText key;
  VdfValue value;

  bool operator==(const VdfItem&) const = default;
};

}  // namespace tarnwick::steam

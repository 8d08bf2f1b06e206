#pragma once
// What carrying out a removal plan did: what it deleted, what it noted on the way, and the
// failure that stopped it.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "removal/delete_items.h"

namespace tarnwick::removal {

/// What an execution did. A failure stops it at once; what was deleted before it, and the notes
/// gathered so far (collections already edited live), are kept.
struct RemovalOutcome {
  std::vector<DeleteItem> deleted;
  std::vector<std::string> notes;
  std::optional<core::Error> failure;
  bool operator==(const RemovalOutcome&) const = default;
};

}  // namespace tarnwick::removal

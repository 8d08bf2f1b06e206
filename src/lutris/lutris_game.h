#pragma once
// One installed Lutris game, as the database row and its game file describe it.

#include <optional>
#include <string>

namespace tarnwick::lutris {

/// Every member is optional: absent is distinct from empty.
struct LutrisGame {
  std::optional<std::string> slug;
  std::optional<std::string> name;
  std::optional<std::string> runner;
  std::optional<std::string> directory;  ///< conventional form
  std::optional<std::string> exe;        ///< from the game file, conventional form
  std::optional<std::string> prefix;     ///< from the game file, conventional form
};

}  // namespace tarnwick::lutris

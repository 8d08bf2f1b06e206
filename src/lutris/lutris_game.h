#pragma once
// One installed Lutris game, as the database row and its game file describe it.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::lutris {

/// Every member is optional: absent is distinct from empty. Paths are cleaned
/// (storage::clean_path), so every command judges a game's folders by the same spelling.
struct LutrisGame {
  std::optional<std::int64_t> id;  ///< when the row's id is an integer
  std::optional<std::string> slug;
  std::optional<std::string> name;
  std::optional<std::string> runner;
  std::optional<std::string> directory;
  std::optional<std::string> configpath;
  std::optional<std::string> game_file;  ///< "<configpath>.yml" in the games folder, if named
  std::optional<std::string> exe;        ///< from the game file
  std::optional<std::string> prefix;     ///< from the game file
};

}  // namespace tarnwick::lutris

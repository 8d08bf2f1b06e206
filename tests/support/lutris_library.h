#pragma once
// A real Lutris library for tests: an SQLite pga.db with Lutris's own table layout, and the
// per-game YAML files beside it. Odd variants (missing columns, values of other types) are
// made with execute(); setup failures throw std::runtime_error so the test stops right there.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tarnwick::testing {

class Sandbox;

/// Closes an SQLite connection; closing rolls back a transaction left open.
struct CloseDatabase {
  void operator()(sqlite3* db) const noexcept;
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;

/// One row of the `games` table; an absent member is stored as NULL.
struct GameRow {
  std::optional<std::string> name;
  std::optional<std::string> slug;
  std::optional<std::string> runner;
  std::optional<std::string> directory;
  std::optional<std::string> configpath;  ///< the game file's name without ".yml"
  int installed = 1;
};

class LutrisLibrary {
 public:
  /// Creates the database (which must not exist yet) and both folders, parents included.
  LutrisLibrary(std::filesystem::path db_path, std::filesystem::path games_dir);
  /// At the places the program finds on its own in the sandbox's environment:
  /// $XDG_DATA_HOME/lutris/pga.db and $XDG_CONFIG_HOME/lutris/games.
  explicit LutrisLibrary(const Sandbox& sandbox);

  const std::filesystem::path& db_path() const { return db_path_; }
  const std::filesystem::path& games_dir() const { return games_dir_; }

  /// Inserts the row and returns its id.
  std::int64_t add_game(const GameRow& row);

  /// Inserts the row and writes its game file, as Lutris does, with `exe` and `prefix`.
  /// The row needs a configpath.
  std::int64_t add_game_with_file(const GameRow& row, std::string_view exe,
                                  std::string_view prefix);

  /// Writes "<configpath>.yml" in games_dir() exactly as given; returns its path.
  std::filesystem::path write_game_file(std::string_view configpath, std::string_view yaml_text);

  /// Puts the games in Lutris's category "favorite", as its library view does.
  void add_favorites(const std::vector<std::int64_t>& game_ids);

  /// Runs one or more SQL statements on the database. A TEXT column turns a number into text
  /// (SQLite's column affinity); an integer name needs a games table recreated without types.
  void execute(std::string_view sql);

  /// Holds a lock on the database while it lives, through a connection of its own: an
  /// exclusive one, so that every other reader and writer gets "database is locked", or a
  /// write lock as Lutris holds while it saves, which readers pass and writers wait for.
  class Lock {
   private:
    friend class LutrisLibrary;
    Lock(const std::filesystem::path& db_path, std::string_view begin);
    DatabasePtr connection_;
  };

  [[nodiscard]] Lock lock() const { return Lock(db_path_, "BEGIN EXCLUSIVE"); }
  [[nodiscard]] Lock write_lock() const { return Lock(db_path_, "BEGIN IMMEDIATE"); }

 private:
  std::filesystem::path db_path_;
  std::filesystem::path games_dir_;
  DatabasePtr db_;
};

}  // namespace tarnwick::testing

#pragma once
// A small RAII wrapper over the SQLite C API: connections and prepared statements.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick::lutris {

class SqliteStatement {
 public:
  enum class Step { row, done, error };

  Step step();
  /// The column as text, leniently: integers in decimal, reals in their shortest plain
  /// decimal form, invalid UTF-8 replaced; nothing for NULL and blobs.
  std::optional<std::string> text(int column) const;
  /// The column when it holds an integer; nothing for any other type.
  std::optional<std::int64_t> integer(int column) const;
  /// Binds a 64-bit integer to the positional parameter `index` (1-based); fails with the
  /// connection's text for the failure.
  core::Result<void> bind(int index, std::int64_t value);
  /// Binds a text to the positional parameter `index`, as bind above.
  core::Result<void> bind(int index, std::string_view value);
  /// Runs a statement that returns no rows, then makes it ready to run again with new values.
  core::Result<void> run_again();

 private:
  friend class SqliteDatabase;
  explicit SqliteStatement(sqlite3_stmt* statement);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement_;
};

class SqliteDatabase {
 public:
  /// Opens an existing database read-only (it is never created or written), with extended
  /// result codes and a busy timeout of 5000 ms, so a database Lutris holds is waited for.
  static core::Result<SqliteDatabase> open_read_only(const std::string& path);

  /// Opens an existing database for reading and writing (never created), otherwise as above.
  static core::Result<SqliteDatabase> open_read_write(const std::string& path);

  core::Result<SqliteStatement> prepare(std::string_view sql);

  /// Runs one statement with `value` bound to ?1, committed on its own.
  core::Result<void> execute(std::string_view sql, std::int64_t value);

  /// Runs one statement without parameters ("BEGIN IMMEDIATE", "COMMIT").
  core::Result<void> execute(std::string_view sql);

  /// The connection's text for its most recent failure.
  std::string last_error() const;

 private:
  explicit SqliteDatabase(sqlite3* connection);
  static core::Result<SqliteDatabase> open(const std::string& path, int flags);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection_;
};

}  // namespace tarnwick::lutris

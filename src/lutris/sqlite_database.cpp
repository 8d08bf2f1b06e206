/*
 * Wraps SQLite's C API in two move-only owners: SqliteDatabase opens a connection and prepares
 * statements, and SqliteStatement steps, binds and reads columns. Each holds its handle in a
 * unique_ptr whose deleter is sqlite3_close or sqlite3_finalize. Failures become core::fail with
 * the connection's message; where only a statement is at hand, it comes from the statement's own
 * connection.
 */
#include "lutris/sqlite_database.h"

#include <sqlite3.h>

#include <array>
#include <charconv>

#include "core/text.h"

namespace tarnwick::lutris {
namespace {

// A locked database is retried for up to five seconds before a call fails as busy.
constexpr int kBusyTimeoutMs = 5000;

/// The shortest decimal text that reads back as the same number, never in exponent form.
std::string plain_decimal(double value) {
  std::array<char, 512> buffer;
  // With chars_format::fixed and no precision, to_chars writes the shortest round-tripping digits,
  // so 1e21 becomes 1000000000000000000000 and 0.1 stays 0.1.
  auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(value);
  return std::string(buffer.data(), end);
}

std::string connection_error(sqlite3* connection) {
  // A null connection means sqlite3_open_v2 could not allocate one, so there is no message to ask
  // for.
  return connection ? sqlite3_errmsg(connection) : "out of memory";
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3_stmt* statement)
    : statement_(statement, sqlite3_finalize) {}

SqliteStatement::Step SqliteStatement::step() {
  switch (sqlite3_step(statement_.get())) {
    case SQLITE_ROW:
      return Step::row;
    case SQLITE_DONE:
      return Step::done;
    default:
      return Step::error;
  }
}

std::optional<std::string> SqliteStatement::text(int column) const {
  sqlite3_stmt* statement = statement_.get();
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return plain_decimal(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      // The length is asked for after the text, so it counts the bytes of that text form.
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      return core::to_valid_utf8(std::string_view(bytes, size));
    }
    default:
      return std::nullopt;  // NULL and blobs carry no text
  }
}

SqliteDatabase::SqliteDatabase(sqlite3* connection) : connection_(connection, sqlite3_close) {}

std::optional<std::int64_t> SqliteStatement::integer(int column) const {
  if (sqlite3_column_type(statement_.get(), column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(statement_.get(), column);
}

core::Result<void> SqliteStatement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_.get(), index, value) == SQLITE_OK) return {};
  return core::fail(connection_error(sqlite3_db_handle(statement_.get())));
}

core::Result<void> SqliteStatement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(statement_.get(), index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) == SQLITE_OK) {
    return {};
  }
  return core::fail(connection_error(sqlite3_db_handle(statement_.get())));
}

core::Result<void> SqliteStatement::run_again() {
  const bool done = step() == Step::done;
  // The message is taken before the reset, so it is the step's. The reset runs on success and on
  // failure alike, so the statement can be bound and stepped again.
  const std::string error = done ? "" : connection_error(sqlite3_db_handle(statement_.get()));
  sqlite3_reset(statement_.get());
  if (!done) return core::fail(error);
  return {};
}

core::Result<SqliteDatabase> SqliteDatabase::open_read_only(const std::string& path) {
  return open(path, SQLITE_OPEN_READONLY);
}

core::Result<SqliteDatabase> SqliteDatabase::open_read_write(const std::string& path) {
  return open(path, SQLITE_OPEN_READWRITE);
}

core::Result<SqliteDatabase> SqliteDatabase::open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // sqlite3_open_v2 returns a handle that needs closing even when opening fails; raw is null only
  // when memory ran out.
  SqliteDatabase database(raw);  // owns the handle even when opening failed
  if (status != SQLITE_OK) return core::fail(connection_error(raw));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return database;
}

core::Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  int status = sqlite3_prepare_v2(connection_.get(), sql.data(), static_cast<int>(sql.size()),
                                  &statement, nullptr);
  if (status != SQLITE_OK) {
    // Whatever prepare left is finalized; SQLite accepts null here.
    sqlite3_finalize(statement);
    return core::fail(connection_error(connection_.get()));
  }
  return SqliteStatement(statement);
}

core::Result<void> SqliteDatabase::execute(std::string_view sql, std::int64_t value) {
  SqliteStatement statement = TRY(prepare(sql));
  TRY(statement.bind(1, value));
  // Only one step is taken, so a statement that yields a row counts as a failure.
  if (statement.step() != SqliteStatement::Step::done) return core::fail(last_error());
  return {};
}

core::Result<void> SqliteDatabase::execute(std::string_view sql) {
  SqliteStatement statement = TRY(prepare(sql));
  return statement.run_again();
}

std::string SqliteDatabase::last_error() const { return connection_error(connection_.get()); }

}  // namespace tarnwick::lutris

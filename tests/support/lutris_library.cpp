/*
 * Builds a Lutris-shaped library on disk for tests: an SQLite database created from a schema file
 * and YAML game files under a games folder. The constructor must finish first, since it opens the
 * connection that every later insert and `execute` call uses. Each insert prepares its own
 * statement and binds absent fields as NULL. A `Lock` opens a second connection and begins a
 * transaction on it, which stays open until that connection closes. Every SQLite or file failure
 * throws `std::runtime_error` carrying SQLite's or the file layer's message.
 */
#include "support/lutris_library.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "core/file_io.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// The layout Lutris itself creates; the program must cope with exactly these column types.
std::string lutris_schema() {
  // The read is capped at `core::kFileReadLimit`; a failed read throws instead of handing the
  // constructor an empty schema.
  auto schema = core::read_text_limited(TARNWICK_LUTRIS_SCHEMA, core::kFileReadLimit);
  if (!schema)
    throw std::runtime_error("cannot read " TARNWICK_LUTRIS_SCHEMA ": " + schema.error().message());
  return *schema;
}

// The text comes from the connection's most recent error, so this must be called right after the
// failing call on the same `db`.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

DatabasePtr open_database(const fs::path& path, int flags) {
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is wrapped before the status check, so one SQLite returns despite an error is still
  // closed when the throw unwinds.
  DatabasePtr db(raw);
  if (status != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path.string() + ": " + sqlite3_errstr(status));
  }
  return db;
}

void execute_on(sqlite3* db, std::string_view sql) {
  if (sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(db, "cannot run `" + std::string(sql) + "`");
  }
}

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    fail(db, std::string("cannot prepare `") + sql + "`");
  }
  return {statement, &sqlite3_finalize};
}

void bind_text_or_null(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                      SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

std::string lutris_game_file(std::string_view exe, std::string_view prefix) {
  return "game:\n  exe: " + std::string(exe) + "\n  prefix: " + std::string(prefix) +
         "\nsystem: {}\nwine:\n  version: lutris-7\n";
}

}  // namespace

void CloseDatabase::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

LutrisLibrary::LutrisLibrary(fs::path db_path, fs::path games_dir)
    : db_path_(std::move(db_path)), games_dir_(std::move(games_dir)) {
  // Refusing an existing file keeps the schema from being run over a database that already has
  // tables.
  if (fs::exists(db_path_)) throw std::runtime_error(db_path_.string() + " exists already");
  fs::create_directories(db_path_.parent_path());
  fs::create_directories(games_dir_);
  db_ = open_database(db_path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  execute(lutris_schema());
}

LutrisLibrary::LutrisLibrary(const Sandbox& sandbox)
    : LutrisLibrary(sandbox.data_dir() / "lutris/pga.db", sandbox.config_dir() / "lutris/games") {}

std::int64_t LutrisLibrary::add_game(const GameRow& row) {
  const auto insert = prepare(db_.get(),
                              "INSERT INTO games (name, slug, runner, directory, configpath, "
                              "installed) VALUES (?, ?, ?, ?, ?, ?)");
  bind_text_or_null(insert.get(), 1, row.name);
  bind_text_or_null(insert.get(), 2, row.slug);
  bind_text_or_null(insert.get(), 3, row.runner);
  bind_text_or_null(insert.get(), 4, row.directory);
  bind_text_or_null(insert.get(), 5, row.configpath);
  sqlite3_bind_int(insert.get(), 6, row.installed);
  // Anything but SQLITE_DONE, such as a constraint or type error from the schema, throws.
  if (sqlite3_step(insert.get()) != SQLITE_DONE) fail(db_.get(), "cannot insert a game");
  return sqlite3_last_insert_rowid(db_.get());
}

std::int64_t LutrisLibrary::add_game_with_file(const GameRow& row, std::string_view exe,
                                               std::string_view prefix) {
  // This check throws before anything is written.
  if (!row.configpath) throw std::runtime_error("a game with a file needs a configpath");
  // The YAML file is written before the row, so it stays on disk if the insert then fails.
  write_game_file(*row.configpath, lutris_game_file(exe, prefix));
  return add_game(row);
}

fs::path LutrisLibrary::write_game_file(std::string_view configpath, std::string_view yaml_text) {
  // A configpath "a/b" gives games_dir/a/b.yml, which is why the parent folder is created.
  const fs::path path = games_dir_ / (std::string(configpath) + ".yml");
  fs::create_directories(path.parent_path());
  if (auto written = core::replace_file(path.string(), yaml_text); !written) {
    throw std::runtime_error("cannot write " + path.string() + ": " + written.error().message());
  }
  return path;
}

void LutrisLibrary::add_favorites(const std::vector<std::int64_t>& game_ids) {
  // Every statement goes in one string; ids {3, 7} give one category insert and two link inserts,
  // and `sqlite3_exec` stops at the first that fails.
  std::string sql = "INSERT INTO categories (id, name) VALUES (1, 'favorite');";
  for (const std::int64_t id : game_ids) {
    sql += "INSERT INTO games_categories (game_id, category_id) VALUES (" + std::to_string(id) +
           ", 1);";
  }
  execute(sql);
}

void LutrisLibrary::execute(std::string_view sql) { execute_on(db_.get(), sql); }

// The transaction stays open until the connection closes with the lock.
LutrisLibrary::Lock::Lock(const fs::path& db_path, std::string_view begin)
    : connection_(open_database(db_path, SQLITE_OPEN_READWRITE)) {
  // `begin` opens the transaction that the lock holds for as long as it lives.
  execute_on(connection_.get(), begin);
}

}  // namespace tarnwick::testing

#pragma once

// A thin layer over SQLite: connections, prepared statements with numbered parameters (?1, ?2, ...), strictly
// typed column reads and "BEGIN IMMEDIATE" transactions. Every failure is AppError::Database with SQLite's
// extended result code and its own message.
//
// Connections are opened without SQLite's per-connection mutex: each one lives behind a lock of ours, so it is
// only ever used by one thread at a time.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/traits.h"
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

struct DatabaseOptions {
  // How long a statement waits for another connection's lock before failing with SQLITE_BUSY.
  std::chrono::milliseconds busy_timeout = std::chrono::milliseconds(5000);
};

// The current row of a statement; valid until the statement steps again. Reads are strict, so a row whose
// stored value has another type fails instead of being converted: INTEGER reads as std::int64_t, REAL or
// INTEGER as double, TEXT as std::string, and NULL only as an empty std::optional of one of these.
class Row {
 public:
  template <typename T>
  Result<T> get(int column) const {
    if constexpr (is_optional_v<T>) {
      if (is_null(column)) return T();
      auto value = get<typename T::value_type>(column);
      if (!value) return fail(std::move(value).error());
      return T(std::move(*value));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return get_int64(column);
    } else if constexpr (std::is_same_v<T, double>) {
      return get_double(column);
    } else {
      static_assert(std::is_same_v<T, std::string>, "columns read as std::int64_t, double, std::string or optionals of them");
      return get_text(column);
    }
  }

  bool is_null(int column) const;
  int column_count() const;

 private:
  friend class Statement;
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
  Result<std::int64_t> get_int64(int column) const;
  Result<double> get_double(int column) const;
  Result<std::string> get_text(int column) const;

  sqlite3_stmt* statement_;
};

class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;
  ~Statement();

  // Parameters are numbered from 1. Integers of any width are stored as INTEGER, text as TEXT (embedded NUL
  // bytes kept), an empty optional as NULL.
  Status bind(int index, std::nullptr_t);
  Status bind(int index, std::nullopt_t) { return bind(index, nullptr); }
  Status bind(int index, std::int64_t value);
  template <std::integral T>
  Status bind(int index, T value) {
    if (!std::in_range<std::int64_t>(value)) return fail(out_of_range(index));
    return bind(index, static_cast<std::int64_t>(value));
  }
  Status bind(int index, double value);
  Status bind(int index, std::string_view value);
  Status bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  template <typename T>
  Status bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Binds the arguments to ?1, ?2, ... in order.
  template <typename... Params>
  Status bind_all(const Params&... params) {
    int index = 0;
    Status status;
    (void)((status = bind(++index, params)) && ...);
    return status;
  }

  // Advances to the next row: true when `row()` holds one, false when the statement is done.
  Result<bool> step();
  Row row() const { return Row(statement_.get()); }

  // Steps to the end, for statements that return no rows.
  Status run();

  // Calls `visit` for each remaining row, stopping at the first failure, which is returned.
  template <typename Visit>
  Status for_each_row(Visit&& visit) {
    while (VL_TRY(step())) VL_TRY_STATUS(visit(row()));
    return {};
  }

  // Rewinds the statement so it can run again; bound parameters stay.
  Status reset();

 private:
  friend class Database;
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  Statement(sqlite3* connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}
  AppError error(int code) const;
  static AppError out_of_range(int index);

  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class Database {
 public:
  // Opens for reading and writing, creating the file when missing. `name` is a path or a "file:" URI.
  static Result<Database> open(const std::string& name, DatabaseOptions options = {});
  // Opens an existing file for reading only, such as another program's database.
  static Result<Database> open_read_only(const std::string& name, DatabaseOptions options = {});

  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) noexcept = default;
  ~Database();

  // Runs SQL text that may hold several statements, none of which takes parameters.
  Status execute_batch(std::string_view sql);

  // Write-ahead journal (readers do not block the writer) and enforced foreign keys, for the databases the
  // program owns.
  Status enable_wal_and_foreign_keys();

  // Prepares exactly one statement; trailing text that holds another statement is refused.
  Result<Statement> prepare(std::string_view sql);

  // Prepares one statement and binds the arguments to ?1, ?2, ...
  template <typename... Params>
  Result<Statement> query(std::string_view sql, const Params&... params) {
    Statement statement = VL_TRY(prepare(sql));
    VL_TRY_STATUS(statement.bind_all(params...));
    return statement;
  }

  // Runs one statement that returns no rows.
  template <typename... Params>
  Status execute(std::string_view sql, const Params&... params) {
    Statement statement = VL_TRY(query(sql, params...));
    return statement.run();
  }

  // The first column of the first row, or nothing when there is no row.
  template <typename T, typename... Params>
  Result<std::optional<T>> query_optional(std::string_view sql, const Params&... params) {
    Statement statement = VL_TRY(query(sql, params...));
    if (!VL_TRY(statement.step())) return std::optional<T>();
    return std::optional<T>(VL_TRY(statement.row().get<T>(0)));
  }

  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;  // rows changed by the last statement
  bool in_transaction() const;

 private:
  struct Closer {
    void operator()(sqlite3* connection) const;
  };
  explicit Database(sqlite3* connection) : connection_(connection) {}
  static Result<Database> open_with_flags(const std::string& name, int flags, DatabaseOptions options);
  AppError error(int code) const;

  std::unique_ptr<sqlite3, Closer> connection_;
};

// A "BEGIN IMMEDIATE" transaction: it takes the write lock at once (waiting up to the busy time-out), so two
// writers never both read and then fail to upgrade. Rolled back on destruction unless commit() succeeded.
class Transaction {
 public:
  static Result<Transaction> begin(Database& database);

  Transaction(Transaction&& other) noexcept : database_(std::exchange(other.database_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(Database& database) : database_(&database) {}
  Database* database_;  // null once committed or moved from
};

}  // namespace velmora

/*
 * Wraps the SQLite C API in owning types that turn result codes into `AppError` values. A
 * `Database` opens the connection and prepares a `Statement`; parameters are bound, `step`
 * advances it, and `Row` reads columns after checking their storage class. Error text comes from
 * the connection, so an error is built right after the call that failed. `Transaction` brackets
 * work between `begin` and `commit` and rolls back on destruction if the transaction is still
 * open.
 */
#include "core/sqlite.h"

#include <sqlite3.h>

namespace velmora {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

AppError connection_error(sqlite3* connection, int code) {
  // `sqlite3_errmsg` describes the connection's most recent call, so another call in between could
  // replace the text. Without a connection, only the generic text for the code is available.
  return AppError::Database(code, connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
}

}  // namespace

// --- Row ---------------------------------------------------------------------------------------------------------

bool Row::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int Row::column_count() const { return sqlite3_column_count(statement_); }

namespace {

// A read of the wrong storage class fails the way SQLite reports a type mismatch, naming the column.
Status expect_type(sqlite3_stmt* statement, int column, std::initializer_list<int> accepted, const char* wanted) {
  // Checked first because SQLite leaves the result of reading a column outside the range
  // undefined.
  if (column < 0 || column >= sqlite3_column_count(statement)) {
    return fail(AppError::Database(SQLITE_RANGE, "column index " + std::to_string(column) + " out of range"));
  }
  // The type is read before any value is fetched, since a fetch may convert the column and make
  // its reported type meaningless. NULL is accepted only if the caller lists it, so the getters
  // below reject it and a nullable column needs `is_null` first.
  const int type = sqlite3_column_type(statement, column);
  for (int each : accepted) {
    if (type == each) return {};
  }
  const char* name = sqlite3_column_name(statement, column);
  return fail(AppError::Database(SQLITE_MISMATCH, std::string("column ") + std::to_string(column) + " (" +
                                                      (name != nullptr ? name : "?") + ") holds " +
                                                      storage_class_name(type) + ", expected " + wanted));
}

}  // namespace

Result<std::int64_t> Row::get_int64(int column) const {
  VL_TRY_STATUS(expect_type(statement_, column, {SQLITE_INTEGER}, "INTEGER"));
  return sqlite3_column_int64(statement_, column);
}

Result<double> Row::get_double(int column) const {
  // Integers are accepted too, so a stored 3 reads as 3.0; beyond 2^53 the conversion can round.
  VL_TRY_STATUS(expect_type(statement_, column, {SQLITE_FLOAT, SQLITE_INTEGER}, "REAL"));
  return sqlite3_column_double(statement_, column);
}

Result<std::string> Row::get_text(int column) const {
  VL_TRY_STATUS(expect_type(statement_, column, {SQLITE_TEXT}, "TEXT"));
  // The text is fetched before its length: the fetch may convert to UTF-8, and the byte count must
  // describe the converted form. Using that count also keeps NUL characters inside the text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int length = sqlite3_column_bytes(statement_, column);
  return std::string(text != nullptr ? text : "", static_cast<std::size_t>(length));
}

// --- Statement ---------------------------------------------------------------------------------------------------

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Statement::~Statement() = default;

AppError Statement::error(int code) const { return connection_error(connection_, code); }

AppError Statement::out_of_range(int index) {
  // Built without asking the connection, because no SQLite call has failed at this point and its
  // message would be unrelated.
  return AppError::Database(SQLITE_RANGE, "parameter ?" + std::to_string(index) + " is outside the 64-bit integer range");
}

Status Statement::bind(int index, std::nullptr_t) {
  // Parameter indexes start at 1, unlike column indexes, which start at 0. Binding also fails
  // while the statement is partway through its rows; `reset` must come first.
  const int code = sqlite3_bind_null(statement_.get(), index);
  return code == SQLITE_OK ? Status() : fail(error(code));
}

Status Statement::bind(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(statement_.get(), index, value);
  return code == SQLITE_OK ? Status() : fail(error(code));
}

Status Statement::bind(int index, double value) {
  const int code = sqlite3_bind_double(statement_.get(), index, value);
  return code == SQLITE_OK ? Status() : fail(error(code));
}

Status Statement::bind(int index, std::string_view value) {
  // `SQLITE_TRANSIENT` makes SQLite copy the bytes before the call returns, so the caller's buffer
  // may go away before `step`. The length is passed along because a view need not end in NUL.
  const int code = sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return code == SQLITE_OK ? Status() : fail(error(code));
}

Result<bool> Statement::step() {
  // True means a row is ready to read, and its columns stay valid only until the next step or
  // reset. False means the statement has finished.
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return fail(error(code));
}

Status Statement::run() {
  // Rows are stepped over and discarded, so a statement that returns some still runs to its end.
  // An error leaves the loop through `VL_TRY`.
  while (VL_TRY(step())) {
  }
  return {};
}

Status Statement::reset() {
  // Makes the statement ready to run again and keeps its bound values. SQLite returns the error of
  // the last failed step here once more, so a failure does not necessarily mean that the reset
  // itself went wrong.
  const int code = sqlite3_reset(statement_.get());
  return code == SQLITE_OK ? Status() : fail(error(code));
}

// --- Database ----------------------------------------------------------------------------------------------------

void Database::Closer::operator()(sqlite3* connection) const {
  // The "v2" close waits for statements still alive instead of failing, so no order of destruction leaks.
  sqlite3_close_v2(connection);
}

Database::~Database() = default;

AppError Database::error(int code) const { return connection_error(connection_.get(), code); }

Result<Database> Database::open_with_flags(const std::string& name, int flags, DatabaseOptions options) {
  sqlite3* raw = nullptr;
  // `SQLITE_OPEN_NOMUTEX` leaves out the connection's own lock, so two threads must not use it at
  // the same time. With `SQLITE_OPEN_URI`, a name starting with "file:" is read as a URI with its
  // parameters.
  const int code = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                   nullptr);
  // Even a failed open usually hands back a connection, which holds the message and must be closed.
  Database database(raw);
  if (code != SQLITE_OK) return fail(database.error(code));
  sqlite3_extended_result_codes(raw, 1);
  // How long a call retries on a lock held elsewhere before it fails as busy; zero or less turns
  // the waiting off.
  const int timeout_code = sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
  if (timeout_code != SQLITE_OK) return fail(database.error(timeout_code));
  return database;
}

Result<Database> Database::open(const std::string& name, DatabaseOptions options) {
  return open_with_flags(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, options);
}

Result<Database> Database::open_read_only(const std::string& name, DatabaseOptions options) {
  // Without the create flag, a missing file is an error instead of a new empty database.
  return open_with_flags(name, SQLITE_OPEN_READONLY, options);
}

Status Database::execute_batch(std::string_view sql) {
  // sqlite3_exec wants a terminated string; the copy also keeps embedded NULs from cutting the batch short unseen.
  const std::string text(sql);
  if (text.find('\0') != std::string::npos) {
    return fail(AppError::Database(SQLITE_MISUSE, "SQL text contains a NUL character"));
  }
  // Execution stops at the first failing statement; earlier ones keep their effect unless a
  // surrounding transaction is rolled back. Result rows are dropped because no callback is given.
  const int code = sqlite3_exec(connection_.get(), text.c_str(), nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? Status() : fail(error(code));
}

Status Database::enable_wal_and_foreign_keys() {
  return execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int code = sqlite3_prepare_v2(connection_.get(), sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (code != SQLITE_OK) return fail(error(code));
  Statement statement(connection_.get(), raw);
  // Empty text or a lone comment compiles successfully to no statement, which is reported here as
  // an error.
  if (raw == nullptr) return fail(AppError::Database(SQLITE_MISUSE, "no SQL statement to prepare"));

  // Text after the first statement would be silently skipped; only white space and comments may follow.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  sqlite3_stmt* extra = nullptr;
  // Compiling the rest lets SQLite's own parser decide: after "SELECT 1; -- note" it yields no
  // statement and passes, while "SELECT 1; SELECT 2" yields a second one and is refused.
  // Finalizing a null `extra` does nothing.
  const int extra_code = sqlite3_prepare_v2(connection_.get(), rest.data(), static_cast<int>(rest.size()), &extra, nullptr);
  sqlite3_finalize(extra);
  if (extra_code != SQLITE_OK || extra != nullptr) {
    return fail(AppError::Database(SQLITE_MISUSE, "only one SQL statement can be prepared at a time"));
  }
  return statement;
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(connection_.get()); }

// Counts the rows of the latest INSERT, UPDATE or DELETE; other statements leave the number as it
// was, so read it right after the write.
std::int64_t Database::changes() const { return sqlite3_changes64(connection_.get()); }

bool Database::in_transaction() const { return sqlite3_get_autocommit(connection_.get()) == 0; }

// --- Transaction -------------------------------------------------------------------------------------------------

Result<Transaction> Transaction::begin(Database& database) {
  // IMMEDIATE takes the write lock at the start, so contention shows up here rather than at a
  // later write. SQLite does not nest BEGIN, so a second one on the same connection fails.
  VL_TRY_STATUS(database.execute_batch("BEGIN IMMEDIATE"));
  return Transaction(database);
}

Status Transaction::commit() {
  if (database_ == nullptr) return fail(AppError::Database(SQLITE_MISUSE, "the transaction has already ended"));
  VL_TRY_STATUS(database_->execute_batch("COMMIT"));
  // Cleared only after COMMIT succeeds. After a failed one, for example on a busy database, the
  // caller can try again or leave the rollback to the destructor.
  database_ = nullptr;
  return {};
}

Transaction::~Transaction() {
  // A failed COMMIT can leave the transaction open; SQLite may also have rolled it back already on its own.
  if (database_ != nullptr && database_->in_transaction()) (void)database_->execute_batch("ROLLBACK");
}

}  // namespace velmora

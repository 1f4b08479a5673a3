#include "legacy/legacy_database.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/fs.h"

namespace velmora::library_import {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCannotOpen = "无法打开旧作品库数据库：";
constexpr std::string_view kNotALibrary = "旧数据库不是有效的 Velmora 作品库：";
constexpr std::string_view kCannotRead = "无法读取旧作品记录：";

// The journal files that hold committed rows the main file may not have yet; the shared-memory index is rebuilt.
constexpr std::array<std::string_view, 2> kJournalSuffixes = {"-wal", "-journal"};

// Each file copied into the temporary folder is held to this size: a library of a million works fits, a link to
// a file that never ends does not fill the disk.
constexpr std::uint64_t kMaxCopiedBytes = 4ull << 30;

// Well above any task row of the program, far below what would let a crafted file exhaust memory.
constexpr std::array<std::pair<int, int>, 10> kLimits = {{
    {SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024},
    {SQLITE_LIMIT_SQL_LENGTH, 100000},
    {SQLITE_LIMIT_COLUMN, 200},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 20},
    {SQLITE_LIMIT_VDBE_OP, 50000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 10},
}};

AppError message(std::string_view prefix, std::string_view cause) {
  return AppError::Message(std::string(prefix) + std::string(cause));
}

// A private folder holding the copy; removed with everything in it when the reading ends.
class ScratchFolder {
 public:
  static Result<ScratchFolder> create() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return fail(file_error(error));
    std::string pattern = (base / "velmora-legacy-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) return fail(file_error(std::error_code(errno, std::system_category())));
    return ScratchFolder(fs::path(pattern));
  }
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ~ScratchFolder() {
    if (!path_.empty()) (void)remove_path_no_follow(path_);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// A copy reads no further than the size the file announces, so that size is the one to judge.
Status copy_within_limit(const fs::path& source, const fs::path& copy) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(source, error);
  if (error) return fail(file_error(error));
  if (size > kMaxCopiedBytes) return fail(file_error(std::make_error_code(std::errc::file_too_large)));
  return copy_file_atomically(source, copy);
}

// The database and its journals, copied side by side so the copy reads as the original would.
Result<fs::path> copy_database(const fs::path& database, const ScratchFolder& scratch) {
  const fs::path copy = scratch.path() / "legacy.db";
  VL_TRY_STATUS(copy_within_limit(database, copy));
  for (std::string_view suffix : kJournalSuffixes) {
    const fs::path journal = database.native() + std::string(suffix);
    std::error_code error;
    if (!fs::is_regular_file(journal, error)) continue;
    VL_TRY_STATUS(copy_within_limit(journal, copy.native() + std::string(suffix)));
  }
  return copy;
}

// Counts only the time SQLite works: a hostile schema can make a query run for ever, but the time our own code
// takes to read the rows it answered (a genuine library of a hundred thousand works) is no reason to stop it.
class SqlClock {
 public:
  explicit SqlClock(std::chrono::steady_clock::duration allowed) : left_(allowed) {}
  void run() { running_since_ = std::chrono::steady_clock::now(); }
  void pause() { left_ -= std::chrono::steady_clock::now() - running_since_; }
  bool spent() const { return std::chrono::steady_clock::now() - running_since_ >= left_; }

 private:
  std::chrono::steady_clock::duration left_;
  std::chrono::steady_clock::time_point running_since_ = std::chrono::steady_clock::now();
};

int sql_time_spent(void* clock) { return static_cast<const SqlClock*>(clock)->spent() ? 1 : 0; }

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Query = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string cause(sqlite3* connection, int code) {
  return connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
}

// Defensive mode refuses writes to the schema and shadow tables, an untrusted schema may not call functions with
// side effects, and the limits cap what any one statement may build.
Status harden(sqlite3* connection) {
  int applied = 0;
  if (sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK ||
      sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK) {
    return fail(message(kCannotOpen, cause(connection, SQLITE_ERROR)));
  }
  for (const auto& [limit, value] : kLimits) sqlite3_limit(connection, limit, value);
  const int code = sqlite3_exec(connection, "PRAGMA query_only = ON; PRAGMA mmap_size = 0;", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(message(kCannotOpen, cause(connection, code)));
  return {};
}

Result<Connection> open_copy(const fs::path& copy) {
  sqlite3* raw = nullptr;
  // The copy is ours, so it may be opened for writing: a journal beside it must be replayed before reading.
  // No URI flag: the name is a file name and nothing else.
  const int code =
      sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  Connection connection(raw);
  if (code != SQLITE_OK) return fail(message(kCannotOpen, cause(raw, code)));
  VL_TRY_STATUS(harden(raw));
  return connection;
}

}  // namespace

Status for_each_database_row(const fs::path& database, const std::function<void(std::string_view)>& take_row,
                             std::chrono::milliseconds query_time) {
  if (database.native().find('\0') != std::string::npos) {
    return fail(message(kCannotOpen, "path contains a NUL character"));
  }
  auto scratch = ScratchFolder::create();
  if (!scratch) return fail(message(kCannotOpen, app_error_cause(scratch.error())));
  auto copy = copy_database(database, *scratch);
  if (!copy) return fail(message(kCannotOpen, app_error_cause(copy.error())));
  const Connection connection = VL_TRY(open_copy(*copy));

  sqlite3_stmt* raw = nullptr;
  const char* sql = "SELECT json FROM tasks ORDER BY created_at DESC";
  SqlClock clock(query_time);
  sqlite3_progress_handler(connection.get(), 1000, &sql_time_spent, &clock);
  clock.run();
  int code = sqlite3_prepare_v2(connection.get(), sql, -1, &raw, nullptr);
  clock.pause();
  const Query query(raw);
  if (code != SQLITE_OK) return fail(message(kNotALibrary, cause(connection.get(), code)));

  bool started = false;
  for (;;) {
    clock.run();
    code = sqlite3_step(query.get());
    clock.pause();
    if (code != SQLITE_ROW) break;
    started = true;
    // Only text rows are records; the text stays valid until the next step.
    if (sqlite3_column_type(query.get(), 0) != SQLITE_TEXT) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
    take_row(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(query.get(), 0))));
  }
  // A row that fails after others ends the reading with what was read; a query that never starts, or one the
  // clock stopped, reads nothing trustworthy.
  if (code != SQLITE_DONE && (!started || code == SQLITE_INTERRUPT)) {
    return fail(message(kCannotRead, cause(connection.get(), code)));
  }
  return {};
}

Result<std::vector<Json>> read_database_records(const fs::path& database, std::chrono::milliseconds query_time) {
  std::vector<Json> records;
  VL_TRY_STATUS(for_each_database_row(
      database,
      [&records](std::string_view row) {
        if (auto value = parse_json(row)) records.push_back(std::move(*value));
      },
      query_time));
  return records;
}

}  // namespace velmora::library_import

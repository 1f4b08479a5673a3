#include "storage/database_schema.h"

#include <sqlite3.h>

#include <system_error>

#include "core/fs.h"
#include "core/text.h"
#include "storage/attribution_gaps.h"

namespace velmora {
namespace {

// Both databases open with the same two statements.
constexpr std::string_view kPragmas = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
)sql";

// The task table has one layout in both databases; the local one only keeps the rows of earlier versions.
constexpr std::string_view kTasksTable = R"sql(
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  json TEXT NOT NULL
);
)sql";

constexpr std::string_view kTasksIndex =
    "CREATE INDEX IF NOT EXISTS tasks_account_created_idx ON tasks(account_id, created_at DESC);";

constexpr std::string_view kLocalTables = R"sql(
CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS api_service_identities (
  service_id TEXT PRIMARY KEY,
  category TEXT NOT NULL,
  base_url TEXT NOT NULL,
  protocol TEXT NOT NULL
);
)sql";

constexpr std::string_view kTemplateTables = R"sql(
CREATE TABLE IF NOT EXISTS templates (
  id TEXT PRIMARY KEY,
  builtin INTEGER NOT NULL DEFAULT 0,
  json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS media_templates (
  id TEXT PRIMARY KEY,
  created_at TEXT NOT NULL,
  json TEXT NOT NULL
);
)sql";

constexpr std::string_view kImageWorksSchema = R"sql(
CREATE TABLE IF NOT EXISTS image_works (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS image_works_account_created_idx ON image_works(account_id, created_at DESC);
)sql";

// The local batch creates, in order: settings, api_service_identities, tasks, templates, media_templates.
std::string local_schema() {
  return std::string(kPragmas) + std::string(kLocalTables) + std::string(kTasksTable) + std::string(kTemplateTables);
}

std::string history_schema() { return std::string(kPragmas) + std::string(kTasksTable) + std::string(kTasksIndex); }

// Whether the start-up copy of the local rows already ran into this history file (history_copy.h).
constexpr std::string_view kLocalRowsCopiedSchema = R"sql(
CREATE TABLE IF NOT EXISTS local_rows_copied (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  copied_at TEXT NOT NULL
);
)sql";

bool contains_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::filesystem::path::string_type::npos;
}

AppError nul_path_error() {
  return AppError::Database(SQLITE_CANTOPEN, "unable to open database file: the path contains a NUL character");
}

Status create_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(file_error(error));
  return {};
}

Result<bool> tasks_table_has_owner_column(Database& db) {
  auto columns = VL_TRY(db.prepare("PRAGMA table_info(tasks)"));
  bool found = false;
  VL_TRY_STATUS(columns.for_each_row([&](const Row& row) -> Status {
    // The column name is the second value of each row.
    if (VL_TRY(row.get<std::string>(1)) == "account_id") found = true;
    return {};
  }));
  return found;
}

// Task rows of versions before accounts existed get an owner column. They belong to the account that was
// signed in when the program was upgraded; without one they stay ownerless. Both happen in one transaction, so
// a start that stops half-way cannot leave the column added but the rows unattributed.
Status add_task_owner_column(Database& db, const std::optional<std::string>& remembered_user_id) {
  if (VL_TRY(tasks_table_has_owner_column(db))) return {};
  auto transaction = VL_TRY(Transaction::begin(db));
  VL_TRY_STATUS(db.execute("ALTER TABLE tasks ADD COLUMN account_id TEXT NOT NULL DEFAULT ''"));
  if (remembered_user_id && !is_blank(*remembered_user_id)) {
    VL_TRY_STATUS(db.execute("UPDATE tasks SET account_id = ?1 WHERE account_id = ''", *remembered_user_id));
  }
  return transaction.commit();
}

// The partial indexes of the back-fills (attribution_gaps.h). Their condition is built by this program, so an
// index stored by a version that built it otherwise is built anew: a query naming the index must find it as it
// expects it. On a history of older versions the first start builds them once.
std::string index_lacking_attribution(std::string_view index, std::string_view table, std::string_view order) {
  return "CREATE INDEX " + std::string(index) + " ON " + std::string(table) + "(" + std::string(order) + ") WHERE " +
         may_lack_service_attribution_sql();
}

Status ensure_index(Database& db, std::string_view index, const std::string& create_sql) {
  const auto stored =
      VL_TRY(db.query_optional<std::string>("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1", index));
  if (stored == create_sql) return {};
  if (stored) VL_TRY_STATUS(db.execute("DROP INDEX " + std::string(index)));
  return db.execute(create_sql);
}

Status ensure_attribution_indexes(Database& db) {
  VL_TRY_STATUS(ensure_index(db, kTasksLackingAttributionIndex,
                             index_lacking_attribution(kTasksLackingAttributionIndex, "tasks",
                                                       "account_id, created_at DESC")));
  return ensure_index(db, kImageWorksLackingAttributionIndex,
                      index_lacking_attribution(kImageWorksLackingAttributionIndex, "image_works",
                                                "account_id, created_at DESC, id DESC"));
}

}  // namespace

Result<Database> open_database_file(const std::filesystem::path& path) {
  if (contains_nul(path)) return fail(nul_path_error());
  // SQLite takes a name starting with "file:" as a URI; an absolute path never starts that way.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return fail(AppError::Database(SQLITE_CANTOPEN, "unable to open database file: " + error.message()));
  return Database::open(absolute.string());
}

Result<Database> open_local_database(const std::filesystem::path& app_data_dir,
                                     const std::optional<std::string>& remembered_user_id) {
  VL_TRY_STATUS(create_folders(app_data_dir));
  auto db = VL_TRY(open_database_file(app_data_dir / kLocalDatabaseFileName));
  VL_TRY_STATUS(db.execute_batch(local_schema()));
  VL_TRY_STATUS(add_task_owner_column(db, remembered_user_id));
  VL_TRY_STATUS(db.execute(kTasksIndex));
  // Built-in prompt templates belong to the program version that stored them, never to the next start.
  VL_TRY_STATUS(db.execute("DELETE FROM templates WHERE builtin = 1"));
  VL_TRY_STATUS(db.execute_batch(kImageWorksSchema));
  return db;
}

std::filesystem::path history_database_path(std::string_view history_directory,
                                            const std::filesystem::path& app_data_dir) {
  const std::string_view folder = trim(history_directory);
  if (folder.empty()) return app_data_dir / "history" / kHistoryDatabaseFileName;
  return std::filesystem::path(std::string(folder)) / kHistoryDatabaseFileName;
}

Result<Database> init_history_database(const std::filesystem::path& path) {
  // Checked before any folder is made: a NUL would make the system create a folder of another name.
  if (contains_nul(path)) return fail(nul_path_error());
  VL_TRY_STATUS(create_folders(path.parent_path()));
  auto db = VL_TRY(open_database_file(path));
  VL_TRY_STATUS(db.execute_batch(history_schema()));
  VL_TRY_STATUS(db.execute_batch(kImageWorksSchema));
  VL_TRY_STATUS(db.execute_batch(kLocalRowsCopiedSchema));
  VL_TRY_STATUS(ensure_attribution_indexes(db));
  return db;
}

Result<std::filesystem::path> database_file_path(Database& db) {
  const auto file = VL_TRY(db.query_optional<std::string>("SELECT file FROM pragma_database_list WHERE name = 'main'"));
  return std::filesystem::path(file.value_or(std::string()));
}

}  // namespace velmora

/*
 * Hands out the two long-lived connections, each together with its lock. Both public lock
 * functions go through one helper, which takes the lock, checks that a connection is there and
 * moves the lock into the returned guard, so it is held until the guard is destroyed.
 */
#include "storage/database_state.h"

#include <sqlite3.h>

#include <string_view>

namespace velmora {
namespace {

constexpr std::string_view kLocalDatabaseUnavailable = "无法访问本地数据库。";
constexpr std::string_view kHistoryDatabaseUnavailable = "无法访问历史记录数据库。";

Result<DatabaseGuard> lock_connection(Guarded<std::optional<Database>>& connection, std::string_view refused) {
  auto guard = VL_TRY(connection.lock(refused));
  // DatabaseGuard dereferences the optional without looking, so an empty one must become an error
  // here.
  if (!guard->has_value()) return fail(AppError::Database(SQLITE_MISUSE, "the database is not open"));
  return DatabaseGuard(std::move(guard));
}

}  // namespace

AppError local_database_lock_error() { return AppError::Message(std::string(kLocalDatabaseUnavailable)); }
AppError history_database_lock_error() { return AppError::Message(std::string(kHistoryDatabaseUnavailable)); }

Result<DatabaseGuard> lock_local_database(DatabaseState& databases) {
  return lock_connection(databases.local_db, kLocalDatabaseUnavailable);
}

Result<DatabaseGuard> lock_history_database(DatabaseState& databases) {
  return lock_connection(databases.history_db, kHistoryDatabaseUnavailable);
}

}  // namespace velmora

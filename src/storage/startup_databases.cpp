/*
 * Opens the local and history databases in the order their data requires and moves them into the
 * shared state. The history location depends on a setting stored in the local database, so that
 * one comes first, and VL_TRY leaves at the first failure.
 */
#include "storage/startup_databases.h"

#include "storage/database_schema.h"
#include "storage/history_copy.h"
#include "storage/stored_settings.h"

namespace velmora {

Result<OpenHistory> open_history_at_startup(Database& local, std::string_view history_directory,
                                            const std::filesystem::path& app_data_dir) {
  auto path = history_database_path(history_directory, app_data_dir);
  auto history = VL_TRY(init_history_database(path));
  // The copy runs before the connection is handed out, so a failed copy yields no history database
  // at all.
  VL_TRY_STATUS(copy_local_rows_into_history(local, history));
  return OpenHistory{std::move(history), std::move(path)};
}

Result<StartupDatabases> open_startup_databases(const std::filesystem::path& app_data_dir,
                                                const std::optional<std::string>& remembered_user_id) {
  auto local = VL_TRY(open_local_database(app_data_dir, remembered_user_id));
  const auto settings = VL_TRY(read_settings(local));
  auto history = VL_TRY(open_history_at_startup(local, settings.historyDirectory, app_data_dir));
  return StartupDatabases{std::move(local), std::move(history)};
}

// Taken by value so the connections can be moved out. Each lock lasts for its own statement, so
// the three are not held together.
void install_databases(DatabaseState& state, StartupDatabases databases) {
  // Poison is ignored here: set-up runs before any command could have failed while holding these locks.
  *state.local_db.lock_ignoring_poison() = std::move(databases.local);
  *state.history_db.lock_ignoring_poison() = std::move(databases.history.connection);
  *state.history_db_path.lock_ignoring_poison() = std::move(databases.history.path);
}

}  // namespace velmora

#pragma once

// The database part of start-up: open and upgrade the local database, read the settings to find the history
// folder, open the history database there and give it the local rows. Any failure stops the program: it never
// runs with the local database alone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/sqlite.h"
#include "storage/database_state.h"

namespace velmora {

struct OpenHistory {
  Database connection;
  std::filesystem::path path;
};

// Derives the history path from the `historyDirectory` setting, opens and prepares that file and copies the
// local rows into it (once per file).
Result<OpenHistory> open_history_at_startup(Database& local, std::string_view history_directory,
                                            const std::filesystem::path& app_data_dir);

struct StartupDatabases {
  Database local;
  OpenHistory history;
};

// All of it in order: the local database with its upgrades, the settings, the history database and its copy.
// `remembered_user_id` is the user of the remembered session, who owns task rows of versions without accounts.
Result<StartupDatabases> open_startup_databases(const std::filesystem::path& app_data_dir,
                                                const std::optional<std::string>& remembered_user_id);

// Hands both connections and the history path to the shared state.
void install_databases(DatabaseState& state, StartupDatabases databases);

}  // namespace velmora

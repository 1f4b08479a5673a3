#pragma once

// The two database files, how they are opened, their tables and the upgrades every start runs on them.
//
// The local database (in the data folder) holds what belongs to the device: the settings row, the service
// identity ledger, prompt and media templates. The history database (in a folder the user may choose) holds what
// the user made: video tasks and image works, each row owned by a platform account. The local database still
// holds the task and image-work tables of earlier versions, which are only ever copied from.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/sqlite.h"

namespace velmora {

inline constexpr std::string_view kLocalDatabaseFileName = "velmora.db";
inline constexpr std::string_view kHistoryDatabaseFileName = "velmora-history.db";

// Opens (creating when missing) a database file by its plain file name. The name is never read as an SQLite URI,
// so a folder chosen by the user such as "file:x?mode=memory" is just a folder; a path holding NUL, which the
// system would cut short, is refused with a database error.
Result<Database> open_database_file(const std::filesystem::path& path);

// Opens "velmora.db" in the data folder (creating the folder first) and brings it up to date: the local tables,
// the owner column of old task rows (given to `remembered_user_id` when it is not blank), the task index, the
// removal of built-in prompt templates, and the image-work table.
Result<Database> open_local_database(const std::filesystem::path& app_data_dir,
                                     const std::optional<std::string>& remembered_user_id);

// The history file: inside the trimmed `historyDirectory` as written (relative to the working folder, no tilde
// expansion), or inside "history" in the data folder when that is blank.
std::filesystem::path history_database_path(std::string_view history_directory,
                                            const std::filesystem::path& app_data_dir);

// Creates the file's missing folders, opens it and creates the history tables and their indexes.
Result<Database> init_history_database(const std::filesystem::path& path);

// The file a connection has open, as SQLite resolved it.
Result<std::filesystem::path> database_file_path(Database& db);

}  // namespace velmora

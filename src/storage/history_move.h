#pragma once

// Moving the history database when the user picks another history folder. The new file is opened and filled
// before the settings are saved; only once they are committed does the program switch to it. The old file is
// never changed or deleted.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/sqlite.h"
#include "storage/database_state.h"

namespace velmora {

struct PreparedHistoryMove {
  Database connection;
  std::filesystem::path path;
};

// When `history_directory` names another file than the open one (compared name by name, so repeated or trailing
// separators make no difference), opens that file and copies every row of the open database into it. A row the
// new file already holds for the same owner (a folder used before) is replaced by the current one. None when the
// folder stays.
Result<std::optional<PreparedHistoryMove>> prepare_history_move(DatabaseState& databases,
                                                                std::string_view history_directory,
                                                                const std::filesystem::path& app_data_dir);

// Switches the program to the prepared file. Under the history lock, rows written to the old file since the
// preparation (by tasks running meanwhile) are carried over first, so none is left behind.
Status complete_history_move(DatabaseState& databases, PreparedHistoryMove move);

}  // namespace velmora

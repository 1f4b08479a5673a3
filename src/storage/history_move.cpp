/*
 * Switches the program to a history file in another folder in two phases. Preparation opens the
 * new file and copies the rows while the old one stays in use; completion copies once more and
 * replaces the connection and then the path.
 */
#include "storage/history_move.h"

#include <vector>

#include "storage/database_schema.h"
#include "storage/history_copy.h"

namespace velmora {
namespace {

// The names of a path without the empty ones that repeated or trailing separators leave.
std::vector<std::filesystem::path> path_names(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> names;
  for (const auto& name : path) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

Result<std::optional<PreparedHistoryMove>> prepare_history_move(DatabaseState& databases,
                                                                std::string_view history_directory,
                                                                const std::filesystem::path& app_data_dir) {
  auto new_path = history_database_path(history_directory, app_data_dir);
  std::filesystem::path current_path;
  {
    auto path = VL_TRY(databases.history_db_path.lock("无法访问历史记录配置。"));
    current_path = *path;
  }
  // Compared name by name, "/h//velmora-history.db" equals "/h/velmora-history.db", and no second
  // connection to the open file is made.
  if (path_names(new_path) == path_names(current_path)) return std::optional<PreparedHistoryMove>();

  auto connection = VL_TRY(init_history_database(new_path));
  {
    // Taken only after the new file is open, so other users of the history wait just for the copy.
    auto current = VL_TRY(lock_history_database(databases));
    VL_TRY_STATUS(migrate_history_records(*current, connection, ExistingRows::ReplaceSameOwner));
  }
  return std::optional<PreparedHistoryMove>(PreparedHistoryMove{std::move(connection), std::move(new_path)});
}

Status complete_history_move(DatabaseState& databases, PreparedHistoryMove move) {
  {
    auto history = VL_TRY(databases.history_db.lock("无法更新历史记录数据库。"));
    if (history->has_value()) {
      // Copy and switch share one hold of the lock, so no write made under it can fall between
      // them. If the copy fails, the old connection stays in place.
      VL_TRY_STATUS(migrate_history_records(**history, move.connection, ExistingRows::ReplaceSameOwner));
    }
    *history = std::move(move.connection);
  }
  auto path = VL_TRY(databases.history_db_path.lock("无法更新历史记录配置。"));
  *path = std::move(move.path);
  return {};
}

}  // namespace velmora

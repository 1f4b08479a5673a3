/*
 * Updates and deletes one stored task while holding the history database lock. Both look the task
 * up by id and account before changing anything that depends on its stored output path.
 */
#include "storage/task_commands.h"

#include "storage/database_schema.h"
#include "storage/task_store.h"

namespace velmora {

Status update_task(DatabaseState& databases, VideoTask task, std::string_view account) {
  auto history = VL_TRY(lock_history_database(databases));
  if (!task.outputPath) {
    // A failed lookup, as for a task not stored yet, is passed over, and write_task decides the
    // outcome.
    if (auto stored = get_task(*history, task.id, account)) task.outputPath = std::move(stored->outputPath);
  }
  return write_task(*history, task, account);
}

Status delete_task(DatabaseState& databases, std::string_view id, DeleteFiles files, std::string_view account) {
  const auto output_folder = VL_TRY(deletion_output_folder(databases, files));
  auto history = VL_TRY(lock_history_database(databases));
  // Another account's task fails here, before any file is touched.
  const auto task = VL_TRY(get_task(*history, id, account));
  if (output_folder && task.outputPath) {
    const auto history_file = VL_TRY(database_file_path(*history));
    const auto outputs_of_other_tasks = VL_TRY(output_paths_of_other_tasks(*history, task.id));
    VL_TRY_STATUS(remove_task_output(*task.outputPath, task.id, *output_folder, history_file, outputs_of_other_tasks));
  }
  return history->execute("DELETE FROM tasks WHERE id = ?1 AND account_id = ?2", id, account);
}

}  // namespace velmora

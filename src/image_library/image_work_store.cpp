/*
 * Finds and deletes single works by id and account together, so an id alone does not reach another
 * account's row. Deletion goes through the same lookup, because the path of the image stands in
 * the row's JSON.
 */
#include "image_library/image_work_store.h"

#include "storage/database_schema.h"
#include "storage/no_row.h"
#include "storage/owned_files.h"

namespace velmora {

Result<ImageWork> read_image_work(Database& history, std::string_view id, std::string_view account) {
  const auto json = VL_TRY(history.query_optional<std::string>(
      "SELECT json FROM image_works WHERE id = ?1 AND account_id = ?2", id, account));
  if (!json) return fail(no_row_error());
  return parse_image_work_json(*json);
}

Status delete_image_work(DatabaseState& databases, std::string_view id, DeleteFiles files, std::string_view account) {
  const auto output_folder = VL_TRY(deletion_output_folder(databases, files));
  auto history = VL_TRY(lock_history_database(databases));
  const auto work = VL_TRY(read_image_work(*history, id, account));
  if (output_folder) {
    const auto history_file = VL_TRY(database_file_path(*history));
    // Files go before the row: a failed removal returns here while the row, and with it the path,
    // is still there.
    VL_TRY_STATUS(remove_owned_file(work.output.path, *output_folder, history_file));
    VL_TRY_STATUS(remove_owned_file(work.output.path + ".parameters.json", *output_folder, history_file));
  }
  return history->execute("DELETE FROM image_works WHERE id = ?1 AND account_id = ?2", id, account);
}

}  // namespace velmora

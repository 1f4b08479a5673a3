/*
 * Each image work is one row holding its full JSON, with the id, owner and creation time repeated
 * as columns for filtering and sorting in SQL. Lookups by id also match on the account, so another
 * account's row behaves like a missing one. Deletion takes its own locks; the other operations run
 * on a connection passed in.
 */
#include "storage/image_work_store.h"

#include <iostream>

#include "storage/attribution_gaps.h"
#include "storage/database_schema.h"
#include "storage/json_rows.h"
#include "storage/no_row.h"
#include "storage/owned_files.h"

namespace velmora {

Result<ImageWork> read_image_work(Database& history, std::string_view id, std::string_view account) {
  const auto json = VL_TRY(history.query_optional<std::string>(
      "SELECT json FROM image_works WHERE id = ?1 AND account_id = ?2", id, account));
  if (!json) return fail(no_row_error());
  return parse_image_work_json(*json);
}

Result<std::vector<ImageWork>> list_image_works_for_account(Database& history, std::string_view account) {
  Statement rows = VL_TRY(history.query(
      "SELECT json, id FROM image_works WHERE account_id = ?1 ORDER BY created_at DESC, id DESC", account));
  std::vector<ImageWork> works;
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    const auto json = row.get<std::string>(0);
    // A value that is not text is turned into a failed result too, so both kinds of damage reach
    // the same report below.
    auto work = json ? parse_image_work_json(*json) : Result<ImageWork>(fail(json.error()));
    if (work) {
      works.push_back(std::move(*work));
    } else {
      const auto id = row.get<std::string>(1);
      std::cerr << "image work " << (id ? *id : std::string("?")) << " is left out of the list: "
                << app_error_text(work.error()) << '\n';
    }
    // Success even for a skipped row, so the walk goes on to the next one.
    return {};
  }));
  return works;
}

Result<std::vector<OwnedRecord<ImageWork>>> image_works_that_may_lack_attribution(Database& history) {
  // With INDEXED BY, SQLite rejects the statement instead of scanning the table when the index is
  // missing or unusable, so the WHERE condition has to stay in step with the index's own.
  return owned_json_rows<ImageWork>(
      history, "SELECT account_id, json FROM image_works INDEXED BY " +
                   std::string(kImageWorksLackingAttributionIndex) + " WHERE " + may_lack_service_attribution_sql() +
                   " ORDER BY account_id, created_at DESC, id DESC");
}

Status insert_image_work(Database& history, const ImageWork& work, std::string_view account) {
  return history.execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4)",
                         work.id, account, work.createdAt, write_image_work_json(work));
}

Status update_image_work(Database& history, const ImageWork& work, std::string_view account) {
  // The created_at column is left as inserted, so a changed createdAt would alter the JSON but not
  // the list order.
  return history.execute("UPDATE image_works SET json = ?1 WHERE id = ?2 AND account_id = ?3",
                         write_image_work_json(work), work.id, account);
}

Status delete_image_work(DatabaseState& databases, std::string_view id, DeleteFiles files, std::string_view account) {
  const auto output_folder = VL_TRY(deletion_output_folder(databases, files));
  auto history = VL_TRY(lock_history_database(databases));
  // Read before anything is removed: it supplies the path, and a missing or foreign id stops here
  // with its files untouched.
  const auto work = VL_TRY(read_image_work(*history, id, account));
  if (output_folder) {
    const auto history_file = VL_TRY(database_file_path(*history));
    // The row goes last. If the image is removed but the side file fails, a retry still finds the
    // row, passes over the missing image and tries the side file again.
    VL_TRY_STATUS(remove_owned_file(work.output.path, *output_folder, history_file));
    VL_TRY_STATUS(remove_owned_file(work.output.path + ".parameters.json", *output_folder, history_file));
  }
  return history->execute("DELETE FROM image_works WHERE id = ?1 AND account_id = ?2", id, account);
}

}  // namespace velmora

/*
 * Copies task and image-work rows from one SQLite database into another. Both entry points read
 * the whole source into memory first and then write everything in a single transaction, so a bad
 * source value is found before the destination is touched. The mark row in local_rows_copied
 * decides whether the start-up copy still has to run, and it is written in the same transaction as
 * the rows.
 */
#include "storage/history_copy.h"

#include <array>
#include <string>
#include <vector>

#include "core/time.h"

namespace velmora {
namespace {

struct TaskRow {
  std::string id, account_id, status, created_at, json;
};

struct ImageWorkRow {
  std::string id, account_id, created_at, json;
};

struct SourceRows {
  std::vector<TaskRow> tasks;
  std::vector<ImageWorkRow> image_works;
};

// Every value must be text; anything else stops the copy before a row is written.
template <std::size_t N>
Result<std::array<std::string, N>> text_columns(const Row& row) {
  std::array<std::string, N> values;
  // The first column that is not text ends the function with its error, which also ends the row
  // walk in read_source_rows.
  for (std::size_t i = 0; i < N; ++i) values[i] = VL_TRY(row.get<std::string>(static_cast<int>(i)));
  return values;
}

Result<SourceRows> read_source_rows(Database& source) {
  SourceRows rows;
  // created_at is compared as text. Oldest first also becomes the order of insertion in the
  // destination.
  auto tasks = VL_TRY(source.prepare("SELECT id, account_id, status, created_at, json FROM tasks ORDER BY created_at ASC"));
  VL_TRY_STATUS(tasks.for_each_row([&](const Row& row) -> Status {
    auto [id, account_id, status, created_at, json] = VL_TRY(text_columns<5>(row));
    rows.tasks.push_back({std::move(id), std::move(account_id), std::move(status), std::move(created_at), std::move(json)});
    return {};
  }));
  auto works = VL_TRY(source.prepare("SELECT id, account_id, created_at, json FROM image_works ORDER BY created_at ASC"));
  VL_TRY_STATUS(works.for_each_row([&](const Row& row) -> Status {
    auto [id, account_id, created_at, json] = VL_TRY(text_columns<4>(row));
    rows.image_works.push_back({std::move(id), std::move(account_id), std::move(created_at), std::move(json)});
    return {};
  }));
  return rows;
}

// The local database has no mark table; a history file has one from its schema.
Result<bool> local_rows_already_copied(Database& db) {
  // The schema is asked first because selecting from a table that does not exist is an error in
  // SQLite, not an empty result.
  auto has_table = VL_TRY(db.query_optional<std::int64_t>(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'local_rows_copied'"));
  if (!has_table) return false;
  return VL_TRY(db.query_optional<std::int64_t>("SELECT 1 FROM local_rows_copied WHERE id = 1")).has_value();
}

// Leave writes no mark but does not remove one the destination already has.
enum class CopyMark { Leave, Set };

Status insert_rows(Database& destination, const SourceRows& rows, CopyMark mark, ExistingRows existing) {
  const bool replace = existing == ExistingRows::ReplaceSameOwner;
  // A failure below returns before the commit, and the destination then keeps none of the rows.
  auto transaction = VL_TRY(Transaction::begin(destination));
  // The WHERE clause guards the owner: if the destination holds 't1' of 'u2' and the source brings
  // 't1' of 'u1', the update matches nothing and the row stays. If both belong to 'u1', status,
  // created_at and json are replaced.
  auto insert_task = VL_TRY(destination.prepare(
      replace ? "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(id) DO UPDATE SET status = excluded.status, created_at = excluded.created_at, "
                "json = excluded.json WHERE tasks.account_id = excluded.account_id"
              : "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(id) DO NOTHING"));
  for (const auto& task : rows.tasks) {
    VL_TRY_STATUS(insert_task.bind_all(task.id, task.account_id, task.status, task.created_at, task.json));
    VL_TRY_STATUS(insert_task.run());
    // SQLite refuses to bind new values to a statement that has run and not been reset.
    VL_TRY_STATUS(insert_task.reset());
  }
  auto insert_work = VL_TRY(destination.prepare(
      replace ? "INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT(id) DO UPDATE SET created_at = excluded.created_at, json = excluded.json "
                "WHERE image_works.account_id = excluded.account_id"
              : "INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT(id) DO NOTHING"));
  for (const auto& work : rows.image_works) {
    VL_TRY_STATUS(insert_work.bind_all(work.id, work.account_id, work.created_at, work.json));
    VL_TRY_STATUS(insert_work.run());
    VL_TRY_STATUS(insert_work.reset());
  }
  if (mark == CopyMark::Set) {
    // Rows and mark are committed together, so a failed copy leaves no mark and can be tried
    // again. An existing mark keeps its first time.
    VL_TRY_STATUS(destination.execute(
        "INSERT INTO local_rows_copied (id, copied_at) VALUES (1, ?1) ON CONFLICT(id) DO NOTHING", rfc3339_utc()));
  }
  return transaction.commit();
}

}  // namespace

Status migrate_history_records(Database& source, Database& destination, ExistingRows existing) {
  const auto rows = VL_TRY(read_source_rows(source));
  // A source without the mark table, such as the local database, yields false here and so passes
  // no mark on.
  const bool carry_mark = VL_TRY(local_rows_already_copied(source));
  return insert_rows(destination, rows, carry_mark ? CopyMark::Set : CopyMark::Leave, existing);
}

Status copy_local_rows_into_history(Database& local, Database& history) {
  // A marked history file ends the call before the local rows are even read.
  if (VL_TRY(local_rows_already_copied(history))) return {};
  const auto rows = VL_TRY(read_source_rows(local));
  // Keep, because a row already in the history is not to be overwritten by the old local one.
  return insert_rows(history, rows, CopyMark::Set, ExistingRows::Keep);
}

}  // namespace velmora

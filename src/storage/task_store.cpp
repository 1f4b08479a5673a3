/*
 * Keeps each video task as a JSON document beside the few columns that SQL filters and sorts on.
 * The account is part of the SQL of each write, and the count of changed rows afterwards tells
 * success from refusal. Functions that hand back whole tasks parse the JSON and then make the
 * status canonical, so the database keeps the spelling it was given.
 */
#include "storage/task_store.h"

#include "storage/attribution_gaps.h"
#include "storage/json_rows.h"
#include "storage/no_row.h"

namespace velmora {
namespace {

constexpr std::string_view kTaskOfAnotherAccount = "任务归属于其他账号，当前账号不能修改。";

// Changes the record in memory alone and assigns only when the spelling differs: "done" becomes
// "completed", while "completed" is left untouched.
void canonicalize_status(VideoTask& task) {
  const std::string_view canonical = normalize_task_status(task.status);
  if (task.status != canonical) task.status = std::string(canonical);
}

}  // namespace

Result<std::vector<VideoTask>> list_tasks(Database& history, std::string_view account) {
  auto tasks = VL_TRY(readable_json_rows<VideoTask>(
      history, "SELECT json FROM tasks WHERE account_id = ?1 ORDER BY created_at DESC", account));
  for (auto& task : tasks) canonicalize_status(task);
  return tasks;
}

Result<std::vector<OwnedRecord<VideoTask>>> tasks_that_may_lack_attribution(Database& history) {
  auto tasks = VL_TRY(owned_json_rows<VideoTask>(
      history, "SELECT account_id, json FROM tasks INDEXED BY " + std::string(kTasksLackingAttributionIndex) +
                   " WHERE " + may_lack_service_attribution_sql() + " ORDER BY account_id, created_at DESC"));
  for (auto& owned : tasks) canonicalize_status(owned.record);
  return tasks;
}

Status write_task(Database& history, const VideoTask& task, std::string_view account) {
  // `created_at` is missing from the update list on purpose: the listing sorts by that column, so
  // rewriting a task must not move it. The final WHERE turns a conflict with another account's row
  // into a successful statement that changes nothing.
  VL_TRY_STATUS(history.execute(
      "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(id) DO UPDATE SET status = excluded.status, json = excluded.json "
      "WHERE tasks.account_id = excluded.account_id",
      task.id, account, task.status, task.createdAt, write_video_task_json(task)));
  // An insert or a permitted update counts one row even if the values are the same, so zero means
  // the existing row is not this account's. Read the count before running another statement.
  if (history.changes() == 0) return fail_message(std::string(kTaskOfAnotherAccount));
  return {};
}

Status rewrite_task(Database& history, const VideoTask& task, std::string_view account) {
  VL_TRY_STATUS(history.execute("UPDATE tasks SET status = ?3, json = ?4 WHERE id = ?1 AND account_id = ?2", task.id,
                                account, task.status, write_video_task_json(task)));
  if (history.changes() > 0) return {};
  // Zero changes has two causes here, so a second lookup by id alone separates a foreign row from
  // a deleted one.
  const auto owned_elsewhere = VL_TRY(history.query_optional<std::int64_t>("SELECT 1 FROM tasks WHERE id = ?1", task.id));
  if (owned_elsewhere) return fail_message(std::string(kTaskOfAnotherAccount));
  return fail(no_row_error());
}

Result<VideoTask> get_task(Database& history, std::string_view id, std::string_view account) {
  const auto json = VL_TRY(
      history.query_optional<std::string>("SELECT json FROM tasks WHERE id = ?1 AND account_id = ?2", id, account));
  if (!json) return fail(no_row_error());
  auto task = VL_TRY(parse_video_task_json(*json));
  canonicalize_status(task);
  return task;
}

Result<std::vector<std::string>> output_paths_of_other_tasks(Database& history, std::string_view id) {
  const auto tasks = VL_TRY(readable_json_rows<VideoTask>(history, "SELECT json FROM tasks WHERE id <> ?1", id));
  std::vector<std::string> paths;
  for (const auto& task : tasks) {
    if (task.outputPath) paths.push_back(*task.outputPath);
  }
  return paths;
}

Result<bool> any_task_active(Database& history) {
  const auto active = VL_TRY(history.query_optional<std::int64_t>(
      "SELECT EXISTS(SELECT 1 FROM tasks WHERE status IN ('queued', 'in_progress'))"));
  // EXISTS yields 0 or 1 even for an empty table.
  return active.value_or(0) != 0;
}

}  // namespace velmora

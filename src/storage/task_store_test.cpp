/*
 * Checks the task store against the fixture's history database, which stays locked for the whole
 * of each test because the store expects its caller to hold that lock. Tasks mostly go in through
 * `write_task` and come back through the reading functions. Direct SQL is used where the store
 * would hide the point: to plant rows that cannot be read and to look at the stored spelling of a
 * status.
 */
#include "storage/task_store.h"

#include <gtest/gtest.h>

#include "storage/no_row.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::count_rows;
using testing::sample_task;

// The guard sits in an optional because it can be taken only in SetUp, when the base fixture's
// state exists; TearDown releases it before the fixture object is destroyed. `history()` is valid
// only between the two, and its double dereference goes through the optional and then the guard.
class TaskStoreTest : public testing::StorageTest {
 protected:
  Database& history() { return **history_; }
  void SetUp() override { history_.emplace(*lock_history_database(state().databases)); }
  void TearDown() override { history_.reset(); }
  std::optional<DatabaseGuard> history_;
};

TEST_F(TaskStoreTest, AnAccountNeverReadsChangesOrTakesOverAnotherAccountsTask) {
  ASSERT_TRUE(write_task(history(), sample_task("t"), "A"));
  VideoTask takeover = sample_task("t");
  takeover.title = "B's";
  const auto refused = write_task(history(), takeover, "B");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "任务归属于其他账号，当前账号不能修改。");

  // A's title is intact, so the refused write changed nothing. B gets the same no-row error as for
  // an id that does not exist.
  EXPECT_EQ(get_task(history(), "t", "A")->title, "任务 t");
  EXPECT_TRUE(list_tasks(history(), "B")->empty());
  const auto fetched = get_task(history(), "t", "B");
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(is_no_row_error(fetched.error()));
}

TEST_F(TaskStoreTest, OwnerAndFirstCreationTimeStayWhenATaskIsWrittenAgain) {
  ASSERT_TRUE(write_task(history(), sample_task("older", "2025-01-01T00:00:00+00:00"), "A"));
  ASSERT_TRUE(write_task(history(), sample_task("newer", "2025-02-01T00:00:00+00:00"), "A"));
  // Writes "older" again with a March date, later than "newer". If the update touched the
  // `created_at` column, "older" would now be listed first.
  ASSERT_TRUE(write_task(history(), sample_task("older", "2025-03-01T00:00:00+00:00"), "A"));

  const auto tasks = *list_tasks(history(), "A");
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].id, "newer");
  EXPECT_EQ(tasks[1].id, "older");
  EXPECT_EQ(tasks[1].createdAt, "2025-03-01T00:00:00+00:00");  // the record holds the new time, the order the first
}

TEST_F(TaskStoreTest, StatusesAreCanonicalWhenReadButStoredAsWritten) {
  VideoTask task = sample_task("t");
  task.status = "done";
  ASSERT_TRUE(write_task(history(), task, "A"));
  EXPECT_EQ(list_tasks(history(), "A")->front().status, "completed");
  EXPECT_EQ(get_task(history(), "t", "A")->status, "completed");
  // Plain SQL bypasses the canonical reading, so the column and the JSON can both be seen to hold
  // "done".
  EXPECT_EQ(history().query_optional<std::string>("SELECT status FROM tasks WHERE id = 't'")->value(), "done");
  EXPECT_EQ(count_rows(history(), "tasks", "json LIKE '%\"status\":\"done\"%'"), 1);
}

TEST_F(TaskStoreTest, ARowThatDoesNotReadIsLeftOutOfTheListButFailsAFetch) {
  ASSERT_TRUE(write_task(history(), sample_task("good"), "A"));
  // The two rows fail in different ways: one holds JSON text that breaks off, the other a blob
  // where text is expected. Their creation time 'z' sorts above any timestamp that begins with a
  // digit, so a descending listing meets them before such rows.
  ASSERT_TRUE(history().execute(
      "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES ('bad', 'A', 'queued', 'z', '{\"id\":')"));
  ASSERT_TRUE(history().execute(
      "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES ('blob', 'A', 'queued', 'z', x'7b7d')"));

  const auto tasks = list_tasks(history(), "A");
  ASSERT_TRUE(tasks);
  ASSERT_EQ(tasks->size(), 1u);
  EXPECT_EQ(tasks->front().id, "good");
  const auto bad = get_task(history(), "bad", "A");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), AppError::Kind::DataFormat);
}

TEST_F(TaskStoreTest, ActiveTasksOfAnyAccountAreFoundByTheirStoredStatus) {
  EXPECT_EQ(any_task_active(history()), false);
  VideoTask finished = sample_task("done");
  finished.status = "succeeded";  // canonically completed, and not active in any spelling
  ASSERT_TRUE(write_task(history(), finished, "A"));
  EXPECT_EQ(any_task_active(history()), false);
  VideoTask running = sample_task("running");
  running.status = "in_progress";
  // The active task belongs to B while A's is finished, and the query takes no account, so one
  // running task anywhere is enough.
  ASSERT_TRUE(write_task(history(), running, "B"));
  EXPECT_EQ(any_task_active(history()), true);
}

}  // namespace
}  // namespace velmora

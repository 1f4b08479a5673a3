/*
 * Exercises the row copies between a local and a history database, both created by the real set-up
 * code in a temporary folder. Each test inserts rows into the source, runs one of the two copy
 * functions and counts what the destination holds. Together they cover conflicting ids, rollback,
 * values of the wrong type and the mark that keeps deleted rows from coming back.
 */
#include "storage/history_copy.h"

#include <gtest/gtest.h>

#include "storage/database_schema.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::count_rows;
using testing::TempFolder;

class HistoryCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ = *open_local_database(folder_.path() / "data", std::nullopt);
    history_ = *init_history_database(folder_.path() / "history" / "velmora-history.db");
  }

  // The id is bound to ?1, which also fills created_at, so the copy's order by creation time is
  // here the order of the ids.
  void add_local_task(const std::string& id, const std::string& owner, const std::string& json = "{}") {
    ASSERT_TRUE(local_->execute(
        "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES (?1, ?2, 'queued', ?1, ?3)", id, owner,
        json));
  }
  void add_local_work(const std::string& id, const std::string& owner) {
    ASSERT_TRUE(local_->execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?1, '{}')",
                                id, owner));
  }

  // Declared before the connections, so the folder is destroyed after them.
  TempFolder folder_;
  std::optional<Database> local_;
  std::optional<Database> history_;
};

// The id 't1' exists on both sides with different owners and contents, while 't2' and 'w1' exist
// only in the source. The default of ExistingRows::Keep applies, so 't1' must keep its history
// version.
TEST_F(HistoryCopyTest, CopiesMissingRowsWithTheirOwnersAndNeverChangesExistingOnes) {
  add_local_task("t1", "u1", R"({"from":"local"})");
  add_local_task("t2", "");
  add_local_work("w1", "u2");
  ASSERT_TRUE(history_->execute(
      "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES ('t1', 'other', 'failed', 'x', '{\"from\":\"history\"}')"));

  ASSERT_TRUE(migrate_history_records(*local_, *history_));
  EXPECT_EQ(history_->query_optional<std::string>("SELECT json FROM tasks WHERE id = 't1'")->value(),
            R"({"from":"history"})");
  EXPECT_EQ(count_rows(*history_, "tasks", "id = 't1' AND account_id = 'other'"), 1);
  EXPECT_EQ(count_rows(*history_, "tasks", "id = 't2' AND account_id = ''"), 1);
  EXPECT_EQ(count_rows(*history_, "image_works", "id = 'w1' AND account_id = 'u2'"), 1);
  EXPECT_EQ(count_rows(*local_, "tasks"), 2);  // nothing leaves the source
}

TEST_F(HistoryCopyTest, AFailureHalfWayLeavesTheDestinationAsItWas) {
  // The zero padding makes text order equal number order: "task-02" sorts before "task-10", where
  // "task-2" would sort after it. Nine rows have therefore been inserted when the trigger refuses
  // the tenth.
  for (int i = 1; i <= 12; ++i) add_local_task("task-" + std::string(i < 10 ? "0" : "") + std::to_string(i), "u1");
  ASSERT_TRUE(history_->execute_batch(
      "CREATE TRIGGER refuse_tenth BEFORE INSERT ON tasks WHEN NEW.id = 'task-10' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

  const auto copied = copy_local_rows_into_history(*local_, *history_);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().kind(), AppError::Kind::Database);
  // Zero, not nine: the rows written before the refusal are rolled back as well.
  EXPECT_EQ(count_rows(*history_, "tasks"), 0);
  EXPECT_EQ(count_rows(*history_, "local_rows_copied"), 0);  // the next start tries again
}

// The x'' literal stores a blob in the json column. The task is valid and is read first, yet it
// must not arrive either, because writing begins only after both tables have been read.
TEST_F(HistoryCopyTest, ASourceValueThatIsNotTextStopsTheCopyBeforeAnyWrite) {
  add_local_task("t1", "u1");
  ASSERT_TRUE(local_->execute(
      "INSERT INTO image_works (id, account_id, created_at, json) VALUES ('w', 'u1', 'x', x'7b7d')"));
  EXPECT_FALSE(migrate_history_records(*local_, *history_));
  EXPECT_EQ(count_rows(*history_, "tasks"), 0);
}

TEST_F(HistoryCopyTest, TheLocalRowsReachEachHistoryFileOnce) {
  add_local_task("t1", "u1");
  add_local_work("w1", "u1");
  ASSERT_TRUE(copy_local_rows_into_history(*local_, *history_));
  // The deletions touch only the history; the local rows remain and would be copied again if the
  // mark were not consulted.
  ASSERT_TRUE(history_->execute("DELETE FROM tasks WHERE id = 't1'"));
  ASSERT_TRUE(history_->execute("DELETE FROM image_works WHERE id = 'w1'"));

  // The next start: what the user deleted stays deleted.
  ASSERT_TRUE(copy_local_rows_into_history(*local_, *history_));
  EXPECT_EQ(count_rows(*history_, "tasks"), 0);
  EXPECT_EQ(count_rows(*history_, "image_works"), 0);

  // A fresh history file still receives them once.
  auto fresh = *init_history_database(folder_.path() / "fresh" / "velmora-history.db");
  // The new file has no mark of its own, so the copy runs although another history file has
  // already been served.
  ASSERT_TRUE(copy_local_rows_into_history(*local_, fresh));
  EXPECT_EQ(count_rows(fresh, "tasks"), 1);
  EXPECT_EQ(count_rows(fresh, "image_works"), 1);
}

// 't1' is deleted from the history but still present locally, and 't2' exists only in the history.
// The move copies 't2' and the mark, so the later start-up copy returns early. Without the mark
// 't1' would return and the count would be 2.
TEST_F(HistoryCopyTest, MovingTheHistoryFolderCarriesTheMark) {
  add_local_task("t1", "u1");
  ASSERT_TRUE(copy_local_rows_into_history(*local_, *history_));
  ASSERT_TRUE(history_->execute("DELETE FROM tasks WHERE id = 't1'"));
  ASSERT_TRUE(history_->execute(
      "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES ('t2', 'u1', 'queued', 'x', '{}')"));

  auto moved = *init_history_database(folder_.path() / "moved" / "velmora-history.db");
  ASSERT_TRUE(migrate_history_records(*history_, moved));
  ASSERT_TRUE(copy_local_rows_into_history(*local_, moved));  // the start after the move
  EXPECT_EQ(count_rows(moved, "tasks"), 1);
  EXPECT_EQ(count_rows(moved, "tasks", "id = 't2'"), 1);
}

}  // namespace
}  // namespace velmora

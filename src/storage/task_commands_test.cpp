/*
 * Runs the task deletion and update commands through the command caller against real files and a
 * history database. The fixture lays out several kinds of output folder, and each test stores rows
 * that point into them, calls a command, then checks which files and how many rows remain. Most
 * cases settle when a whole folder may go, when just one file may, and when nothing but the row is
 * removed.
 */
#include "storage/task_commands.h"

#include <gtest/gtest.h>

#include "support/storage_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::sample_task;
using testing::write_text_file;

// Builds the JSON by joining strings without escaping, so ids must hold no quotes or backslashes.
std::string parameters_naming(std::string_view id) { return std::string(R"({"id":")") + std::string(id) + R"("})"; }

// An output folder as the program fills it: a task's own result folder, imports shared by many tasks, a
// project folder, and a task whose folder belongs to another task.
class TaskDeletionTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    write_text_file(out() / "result-a" / "video.mp4", "a");
    write_text_file(out() / "result-a" / "parameters.json", parameters_naming("task-a"));
    write_text_file(out() / "Imported" / "imported-1.mp4", "1");
    write_text_file(out() / "Imported" / "imported-2.mp4", "2");
    // This names imported-1 although the folder also holds imported-2.mp4, so a matching id alone
    // must not let the whole folder go.
    write_text_file(out() / "Imported" / "parameters.json", parameters_naming("imported-1"));
    write_text_file(out() / "Velmora AI Projects" / "clip.mp4", "p");
    write_text_file(out() / "Velmora AI Projects" / "parameters.json", parameters_naming("project-task"));
    write_text_file(out() / "result-b" / "video.mp4", "b");
    write_text_file(out() / "result-b" / "parameters.json", parameters_naming("task-b"));
    write_text_file(outside() / "old-library" / "video.mp4", "old");
    // The deletion command takes its output folder from the stored settings, so they must point at
    // the tree built above.
    store_settings([&](AppSettings& settings) { settings.outputDirectory = out().string(); });
    sign_in("u-1");
  }

  fs::path out() const { return folder_.path() / "out"; }
  fs::path outside() const { return folder_.path() / "elsewhere"; }

  // Stores only the row. The file at output need not exist, and owner lets a test plant a task of
  // another account.
  void store_output_task(const std::string& id, const fs::path& output, std::string_view owner = "u-1") {
    VideoTask task = sample_task(id);
    task.outputPath = output.string();
    store_task(task, owner);
  }

  CommandAnswer delete_with_files(const std::string& id, bool files = true) {
    return caller_.call("delete_task", R"({"id":")" + id + R"(","deleteFiles":)" + (files ? "true" : "false") + "}");
  }

  // Counts the rows of all accounts, so a task left behind by u-2 shows up here too.
  std::int64_t tasks_left() {
    return with_history([](Database& db) { return count_rows(db, "tasks"); });
  }
};

TEST_F(TaskDeletionTest, TheTasksOwnResultFolderGoesWithEverythingInIt) {
  store_output_task("task-a", out() / "result-a" / "video.mp4");
  const auto answer = delete_with_files("task-a");
  ASSERT_TRUE(answer.resolved()) << answer.json;
  EXPECT_EQ(answer.json, "null");
  EXPECT_FALSE(fs::exists(out() / "result-a"));
  // The neighbouring result folder shows that the removal stops at the task's own folder.
  EXPECT_TRUE(fs::exists(out() / "result-b" / "video.mp4"));
  EXPECT_EQ(tasks_left(), 0);
}

TEST_F(TaskDeletionTest, InASharedFolderOnlyTheTasksOwnFileGoes) {
  store_output_task("imported-1", out() / "Imported" / "imported-1.mp4");
  store_output_task("project-task", out() / "Velmora AI Projects" / "clip.mp4");

  for (const auto* id : {"imported-1", "project-task"}) {
    const auto answer = delete_with_files(id);
    ASSERT_TRUE(answer.resolved()) << id << ": " << answer.json;
  }
  EXPECT_FALSE(fs::exists(out() / "Imported" / "imported-1.mp4"));
  // parameters.json names the deleted imported-1, but the other import must survive, so the file
  // went alone.
  EXPECT_TRUE(fs::exists(out() / "Imported" / "imported-2.mp4"));
  EXPECT_FALSE(fs::exists(out() / "Velmora AI Projects" / "clip.mp4"));
  EXPECT_TRUE(fs::exists(out() / "Velmora AI Projects" / "parameters.json"));
  EXPECT_EQ(tasks_left(), 0);
}

// Five rows are stored. The loop deletes three of them, the last deletion takes a fourth, and the
// one left over is imported-1 of account u-2.
TEST_F(TaskDeletionTest, AFileOfAnotherTaskStays) {
  // The folder result-b is task-b's own; the other files are named by a stored task of this or another account,
  // once through a path that only resolves to the same file.
  store_output_task("task-c", out() / "result-b" / "video.mp4");
  store_output_task("imported-copy", out() / "Imported" / "imported-1.mp4");
  // The text of this path differs from that of imported-copy, so comparing the strings alone would
  // miss that both name the same file.
  store_output_task("imported-1", out() / "Imported" / ".." / "Imported" / "imported-1.mp4", "u-2");
  store_output_task("imported-2", out() / "Imported" / "imported-2.mp4");
  store_output_task("imported-2-again", out() / "Imported" / "imported-2.mp4");

  for (const auto* id : {"task-c", "imported-copy", "imported-2"}) {
    const auto answer = delete_with_files(id);
    ASSERT_TRUE(answer.resolved()) << id << ": " << answer.json;
  }
  EXPECT_TRUE(fs::exists(out() / "result-b" / "video.mp4"));
  EXPECT_TRUE(fs::exists(out() / "Imported" / "imported-1.mp4"));
  EXPECT_TRUE(fs::exists(out() / "Imported" / "imported-2.mp4"));

  // Once no other task names it, the last task's deletion takes the file.
  ASSERT_TRUE(delete_with_files("imported-2-again").resolved());
  EXPECT_FALSE(fs::exists(out() / "Imported" / "imported-2.mp4"));
  EXPECT_EQ(tasks_left(), 1);
}

TEST_F(TaskDeletionTest, FilesOutsideTheOutputFolderAndMissingFilesOnlyLoseTheRow) {
  store_output_task("old", outside() / "old-library" / "video.mp4");
  store_output_task("gone", out() / "removed-by-hand" / "video.mp4");
  // The path begins with the output folder, but the two parent steps climb from out/result-a to
  // the folder above out, and so it ends in elsewhere/old-library. A check of the leading text
  // would wrongly accept it.
  store_output_task("escape", out() / "result-a" / ".." / ".." / "elsewhere" / "old-library" / "video.mp4");
  store_task(sample_task("no-output"), "u-1");
  for (const auto* id : {"old", "gone", "escape", "no-output"}) {
    const auto answer = delete_with_files(id);
    ASSERT_TRUE(answer.resolved()) << id << ": " << answer.json;
  }
  EXPECT_TRUE(fs::exists(outside() / "old-library" / "video.mp4"));
  // The escaping path passes through result-a, which must not be mistaken for the task's own
  // folder.
  EXPECT_TRUE(fs::exists(out() / "result-a" / "video.mp4"));
  EXPECT_EQ(tasks_left(), 0);
}

TEST_F(TaskDeletionTest, WithoutFilesEveryFileStays) {
  store_output_task("task-a", out() / "result-a" / "video.mp4");
  ASSERT_TRUE(delete_with_files("task-a", false).resolved());
  EXPECT_TRUE(fs::exists(out() / "result-a" / "video.mp4"));
  EXPECT_EQ(tasks_left(), 0);
}

TEST_F(TaskDeletionTest, TheFolderHoldingTheHistoryDatabaseIsNeverRemoved) {
  // The user pointed the output folder at the data folder, whose "history" folder holds the open database.
  store_settings([&](AppSettings& settings) { settings.outputDirectory = data_dir().string(); });
  const fs::path history_folder = data_dir() / "history";
  write_text_file(history_folder / "video.mp4", "v");
  // With this file the history folder looks like the result folder of the task "inside", which
  // would otherwise be removed whole.
  write_text_file(history_folder / "parameters.json", parameters_naming("inside"));
  store_output_task("inside", history_folder / "video.mp4");
  // Here the output path is the database file itself. The row must go while the file stays.
  store_output_task("database", history_folder / "velmora-history.db");

  ASSERT_TRUE(delete_with_files("inside").resolved());
  ASSERT_TRUE(delete_with_files("database").resolved());
  EXPECT_FALSE(fs::exists(history_folder / "video.mp4"));
  EXPECT_TRUE(fs::exists(history_folder / "velmora-history.db"));
  EXPECT_EQ(tasks_left(), 0);
}

// The lookup is made for u-1 and finds nothing, so the command fails before it reaches the files,
// and the row of u-2 remains.
TEST_F(TaskDeletionTest, AnotherAccountsTaskIsNotFoundAndKeepsItsFiles) {
  store_output_task("task-a", out() / "result-a" / "video.mp4", "u-2");
  const auto answer = delete_with_files("task-a");
  EXPECT_FALSE(answer.resolved());
  EXPECT_NE(answer.json.find("数据库错误："), std::string::npos) << answer.json;
  EXPECT_TRUE(fs::exists(out() / "result-a" / "video.mp4"));
  EXPECT_EQ(tasks_left(), 1);
}

TEST_F(TaskDeletionTest, SignedOutOrLockedNothingHappens) {
  store_output_task("task-a", out() / "result-a" / "video.mp4");
  sign_out();
  EXPECT_EQ(delete_with_files("task-a").json, R"("请先登录 Velmora 账号。")");
  // The second refusal comes from the account's state, with a session present, so both checks are
  // seen to act before the row is touched.
  sign_in("u-1", "locked");
  EXPECT_EQ(delete_with_files("task-a").json, R"("当前账号已被锁定。")");
  EXPECT_EQ(tasks_left(), 1);
}

TEST_F(TaskDeletionTest, UpdateStoresThePagesTaskAsItComesForTheSignedInAccount) {
  VideoTask task = sample_task("t");
  task.status = "succeeded";
  const auto saved = caller_.call("update_task", R"({"task":)" + write_video_task_json(task) + "}");
  ASSERT_TRUE(saved.resolved()) << saved.json;
  EXPECT_EQ(saved.json, "null");
  with_history([](Database& db) {
    // The inner value() needs a row for u-1, so this also proves that the task was stored under
    // the signed-in account.
    EXPECT_EQ(db.query_optional<std::string>("SELECT status FROM tasks WHERE id = 't' AND account_id = 'u-1'")->value(),
              "succeeded");
    return 0;
  });

  // The same task id now arrives from a second account, and the owner guard in write_task refuses
  // to overwrite the row of u-1.
  sign_in("u-2");
  EXPECT_EQ(caller_.call("update_task", R"({"task":)" + write_video_task_json(task) + "}").json,
            R"("任务归属于其他账号，当前账号不能修改。")");
  // A task with nothing but an id is refused rather than filled up with defaults.
  EXPECT_FALSE(caller_.call("update_task", R"({"task":{"id":"t"}})").resolved());
}

TEST_F(TaskDeletionTest, ABrokenHistoryLockAnswersItsSentence) {
  store_output_task("task-a", out() / "result-a" / "video.mp4");
  // Marks the lock as poisoned while ignoring its present state. The command then fails when it
  // takes the history lock, which comes before any file removal, so the result folder is still
  // there.
  state().databases.history_db.lock_ignoring_poison().poison();
  EXPECT_EQ(delete_with_files("task-a").json, R"("无法访问历史记录数据库。")");
  EXPECT_TRUE(fs::exists(out() / "result-a"));
}

}  // namespace
}  // namespace velmora

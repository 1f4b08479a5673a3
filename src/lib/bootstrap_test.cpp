/*
 * Runs the start-up command against a seeded history database and checks both the answered JSON
 * and the rows left behind. Two effects are told apart: back-filling a missing service address,
 * which reaches rows of other owners too, and settling unfinished tasks, which touches only the
 * signed-in account. The session has to be arranged before the command is called, and rows are
 * read back after it.
 */
#include "lib/bootstrap.h"

#include <gtest/gtest.h>

#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::sample_task;
using testing::write_text_file;

constexpr std::string_view kStopped = "该历史任务缺少创建时的 API 服务信息，已停止自动查询以避免关联到错误任务。";

class BootstrapTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    // The service address carries the path /v1, yet the rows are expected to hold only scheme and
    // host, so the back-fill must cut the path off.
    store_settings([](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.videoApiServices = {{"svc-a", "A", "https://a.example/v1", "seedance-video", false, false}};
      settings.activeVideoApiServiceId = "svc-a";
    });
    VideoTask attributed = sample_task("u1-new", "2025-02-01T00:00:00+00:00");
    attributed.apiServiceId = "svc-a";  // its address is back-filled
    attributed.status = "succeeded";
    store_task(attributed, "u-1");
    // No service is assigned here, so nothing says where this queued task could be queried;
    // start-up for its owner marks it failed.
    VideoTask legacy = sample_task("u1-legacy", "2025-01-01T00:00:00+00:00");
    legacy.status = "queued";
    store_task(legacy, "u-1");
    VideoTask ownerless = sample_task("ownerless");
    ownerless.apiServiceId = "svc-a";
    store_task(ownerless, "");
    store_task(sample_task("u2-task"), "u-2");
  }

  Json bundle() {
    const auto answer = caller_.call("bootstrap_app");
    EXPECT_TRUE(answer.resolved()) << answer.json;
    return parse_json(answer.json).value_or(Json());
  }
  std::vector<std::string> task_ids(const Json& tasks) {
    std::vector<std::string> ids;
    for (const auto& task : tasks) ids.push_back(task["id"].get<std::string>());
    return ids;
  }
  VideoTask stored(const std::string& id, const std::string& owner) {
    // The row must exist under this owner, because the lookup result is dereferenced untested.
    return with_history([&](Database& db) { return *get_task(db, id, owner); });
  }
};

TEST_F(BootstrapTest, SignedInTheAccountsTasksComeBackFilledAndSettled) {
  sign_in("u-1");
  const Json answer = bundle();
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  // Key order counts too: sorted keys would put mediaTemplates first, so this holds only while
  // Json keeps insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"settings", "tasks", "templates", "mediaTemplates"}));
  EXPECT_EQ(answer["settings"]["outputDirectory"], default_output_directory());

  const Json& tasks = answer["tasks"];
  EXPECT_EQ(task_ids(tasks), (std::vector<std::string>{"u1-new", "u1-legacy"}));
  EXPECT_EQ(tasks[0]["status"], "completed");
  EXPECT_EQ(tasks[0]["apiBaseUrl"], "https://a.example");
  EXPECT_EQ(tasks[1]["status"], "failed");
  EXPECT_EQ(tasks[1]["error"], std::string(kStopped));
  // Reading rows back proves the changes were saved, not merely applied to the answer; the
  // ownerless row is filled although u-1's list leaves it out.
  EXPECT_EQ(stored("u1-legacy", "u-1").status, "failed");
  EXPECT_EQ(stored("u1-new", "u-1").apiBaseUrl, "https://a.example");
  EXPECT_EQ(stored("ownerless", "").apiBaseUrl, "https://a.example");

  // The second start has nothing left to change and answers the same tasks.
  EXPECT_EQ(bundle()["tasks"], tasks);
}

TEST_F(BootstrapTest, SignedOutTheTaskListIsEmptyButTheBackFillsStillRun) {
  const Json answer = bundle();
  EXPECT_TRUE(answer["tasks"].is_array() && answer["tasks"].empty());
  EXPECT_TRUE(answer["templates"].is_array());
  EXPECT_EQ(stored("ownerless", "").apiBaseUrl, "https://a.example");
  EXPECT_EQ(stored("u1-new", "u-1").apiBaseUrl, "https://a.example");
  EXPECT_EQ(stored("u1-legacy", "u-1").status, "queued");  // settling is only for the signed-in account
}

TEST_F(BootstrapTest, AnotherAccountsRowsChangeOnlyWhereTheyLackAttribution) {
  VideoTask done = sample_task("u2-done");
  done.apiServiceId = "svc-a";
  // The extra path makes this address differ from what a back-fill writes, so an overwrite would
  // show.
  done.apiBaseUrl = "https://a.example/own-path";
  done.status = "queued";  // never settled: it is not the signed-in account's
  store_task(done, "u-2");
  VideoTask address_less = sample_task("u2-address-less");
  address_less.apiServiceId = "svc-a";
  store_task(address_less, "u-2");
  const auto stored_json = [&](const std::string& id) {
    return with_history([&](Database& db) {
      return db.query_optional<std::string>("SELECT json FROM tasks WHERE id = ?1", id)->value_or("");
    });
  };
  // Taken before the command runs, and as raw text, so a change to any field would break the later
  // comparison.
  const std::string done_before = stored_json("u2-done");

  sign_in("u-1");
  EXPECT_EQ(task_ids(bundle()["tasks"]), (std::vector<std::string>{"u1-new", "u1-legacy"}));
  EXPECT_EQ(stored_json("u2-done"), done_before);
  EXPECT_EQ(stored("u2-address-less", "u-2").apiBaseUrl, "https://a.example");
  EXPECT_EQ(stored("u2-task", "u-2").status, sample_task("u2-task").status);
}

TEST_F(BootstrapTest, AnInactiveUserCountsAsNoAccount) {
  sign_in("u-1", "locked");
  sign_in("u-2", "active", SessionFile::Runtime);  // not consulted: the remembered session did read
  // u-2 owns a stored task, so falling through to the second session would give a non-empty list.
  EXPECT_TRUE(bundle()["tasks"].empty());
}

TEST_F(BootstrapTest, ABrokenRememberedSessionFallsBackToTheSessionOfThisRun) {
  // Text that is not valid JSON makes this session unreadable, unlike the locked user's file,
  // which reads and therefore blocks the fallback.
  write_text_file(platform_session_path(data_dir(), SessionFile::Remembered), "{broken");
  sign_in("u-2", "active", SessionFile::Runtime);
  EXPECT_EQ(task_ids(bundle()["tasks"]), std::vector<std::string>{"u2-task"});
}

TEST_F(BootstrapTest, ABrokenHistoryLockFailsTheWholeAnswer) {
  sign_in("u-1");
  state().databases.history_db.lock_ignoring_poison().poison();
  // The quotes inside the raw literal belong to the answer: a rejection is a bare JSON string,
  // with no partial bundle.
  EXPECT_EQ(caller_.call("bootstrap_app").json, R"("无法访问历史记录数据库。")");
}

}  // namespace
}  // namespace velmora

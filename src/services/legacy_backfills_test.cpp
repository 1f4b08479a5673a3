#include "services/legacy_backfills.h"

#include <gtest/gtest.h>

#include "storage/settings_defaults.h"
#include "records/settings.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::sample_task;

constexpr std::string_view kStopped = "该历史任务缺少创建时的 API 服务信息，已停止自动查询以避免关联到错误任务。";

AppSettings settings_with_video_services() {
  AppSettings settings = default_settings();
  settings.providerMode = "custom";
  settings.videoApiServices = {{"svc-a", "A", "https://a.example/v1/", "seedance-video", false, false},
                               {"svc-b", "B", "https://b.example", "seedance-video", false, false},
                               {"svc-b2", "B2", "https://b.example/v1", "seedance-video", false, false}};
  return settings;
}

VideoTask task_with(std::optional<std::string> service_id, std::optional<std::string> base_url,
                    std::string status = "completed") {
  VideoTask task = sample_task("t");
  task.apiServiceId = std::move(service_id);
  task.apiBaseUrl = std::move(base_url);
  task.status = std::move(status);
  return task;
}

TEST(VideoTaskBackfill, FillsOnlyWhatTheConfiguredServicesDetermine) {
  const AppSettings settings = settings_with_video_services();
  struct Case {
    std::string name;
    VideoTask task;
    bool changes;
    std::optional<std::string> service_id;
    std::optional<std::string> base_url;
  };
  const std::vector<Case> cases = {
      {"saved id, blank address", task_with("svc-a", " "), true, "svc-a", "https://a.example"},
      {"saved id with spaces stays as saved", task_with(" svc-a ", std::nullopt), true, " svc-a ", "https://a.example"},
      {"service no longer configured", task_with("gone", std::nullopt), false, "gone", std::nullopt},
      {"complete attribution", task_with("svc-a", "https://old.example"), false, "svc-a", "https://old.example"},
      {"unique root", task_with(std::nullopt, "https://a.example/v1"), true, "svc-a", "https://a.example/v1"},
      {"shared root", task_with(std::nullopt, "https://b.example/"), false, std::nullopt, "https://b.example/"},
      {"unknown root", task_with(std::nullopt, "https://c.example"), false, std::nullopt, "https://c.example"},
      {"nothing at all", task_with(std::nullopt, std::nullopt), false, std::nullopt, std::nullopt},
  };
  for (auto c : cases) {
    EXPECT_EQ(backfill_video_task_api_service_id(settings, c.task), c.changes) << c.name;
    EXPECT_EQ(c.task.apiServiceId, c.service_id) << c.name;
    EXPECT_EQ(c.task.apiBaseUrl, c.base_url) << c.name;
    EXPECT_FALSE(backfill_video_task_api_service_id(settings, c.task)) << c.name << " (second run)";
  }
}

TEST(VideoTaskBackfill, SettlesTasksWithoutAnyAttribution) {
  struct Case {
    std::string status;
    std::optional<std::string> cost_source;
    bool changes;
    std::string expected_status;
    std::optional<std::string> expected_cost_source;
  };
  const std::vector<Case> cases = {
      {"completed", std::nullopt, true, "completed", "legacy_unverifiable"},
      {"completed", "provider_actual", false, "completed", "provider_actual"},
      {"completed", "legacy_unverifiable", false, "completed", "legacy_unverifiable"},
      {"completed", "estimate", true, "completed", "legacy_unverifiable"},
      {"queued", std::nullopt, true, "failed", std::nullopt},
      {"in_progress", std::nullopt, true, "failed", std::nullopt},
      {"failed", std::nullopt, false, "failed", std::nullopt},
  };
  for (const auto& c : cases) {
    VideoTask task = task_with(std::nullopt, " ", c.status);
    task.costSource = c.cost_source;
    EXPECT_EQ(migrate_unattributed_legacy_video_task(task), c.changes) << c.status;
    EXPECT_EQ(task.status, c.expected_status);
    EXPECT_EQ(task.costSource, c.expected_cost_source);
    if (c.expected_status == "failed" && c.changes) {
      EXPECT_EQ(task.error, std::string(kStopped));
      EXPECT_NE(task.updatedAt, sample_task("t").updatedAt);
    }
  }

  VideoTask bound_to_record = task_with(std::nullopt, std::nullopt, "queued");
  bound_to_record.parameters.modelRecordId = "record-without-service";
  EXPECT_FALSE(video_task_lacks_service_attribution(bound_to_record));
  EXPECT_FALSE(migrate_unattributed_legacy_video_task(bound_to_record));
  EXPECT_EQ(bound_to_record.status, "queued");
}

class VideoTaskBackfillStore : public testing::StorageTest {};

TEST_F(VideoTaskBackfillStore, EveryOwnerIsBackFilledUnderItsOwnOwner) {
  store_task(task_with("svc-a", std::nullopt), "");
  VideoTask other = task_with(std::nullopt, "https://a.example");
  other.id = "t2";
  store_task(other, "u-2");
  const AppSettings settings = settings_with_video_services();

  with_history([&](Database& db) {
    EXPECT_EQ(backfill_all_legacy_video_task_service_ids(db, settings), 2u);
    EXPECT_EQ(get_task(db, "t", "")->apiBaseUrl, "https://a.example");
    EXPECT_EQ(get_task(db, "t2", "u-2")->apiServiceId, "svc-a");
    EXPECT_EQ(backfill_all_legacy_video_task_service_ids(db, settings), 0u);
    return 0;
  });
}

}  // namespace
}  // namespace velmora

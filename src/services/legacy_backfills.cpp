#include "services/legacy_backfills.h"

#include <algorithm>
#include <string>

#include "core/text.h"
#include "core/time.h"
#include "services/endpoints.h"
#include "services/service_profiles.h"
#include "services/task_attribution.h"
#include "records/settings.h"
#include "storage/task_store.h"

namespace velmora {
namespace {

constexpr std::string_view kUnattributedTaskStopped =
    "该历史任务缺少创建时的 API 服务信息，已停止自动查询以避免关联到错误任务。";
constexpr std::string_view kLegacyUnverifiable = "legacy_unverifiable";
constexpr std::string_view kProviderActual = "provider_actual";

bool is_blank_value(const std::optional<std::string>& value) { return !value || is_blank(*value); }

std::string_view text_or_empty(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

}  // namespace

std::optional<ServiceAttributionFill> service_attribution_fill(const std::vector<ApiServiceProfile>& services,
                                                               std::string_view saved_id,
                                                               std::string_view saved_base_url,
                                                               const std::function<Result<std::string>()>& derive) {
  const bool has_saved_id = !is_blank(saved_id);
  const auto candidate = has_saved_id ? normalize_service_id(saved_id) : derive();
  if (!candidate) return std::nullopt;
  const auto service = std::find_if(services.begin(), services.end(),
                                    [&](const ApiServiceProfile& profile) { return profile.id == *candidate; });
  if (service == services.end()) return std::nullopt;
  ServiceAttributionFill fill;
  if (!has_saved_id) fill.service_id = *candidate;
  // Video and image services share one root rule.
  if (is_blank(saved_base_url)) fill.base_url = video_api_root(service->baseUrl);
  if (!fill.service_id && !fill.base_url) return std::nullopt;
  return fill;
}

bool video_task_lacks_service_attribution(const VideoTask& task) {
  return is_blank_value(task.apiServiceId) && is_blank_value(task.apiBaseUrl) &&
         is_blank_value(task.parameters.modelRecordId);
}

bool backfill_video_task_api_service_id(const AppSettings& settings, VideoTask& task) {
  auto fill = service_attribution_fill(settings.videoApiServices, text_or_empty(task.apiServiceId),
                                       text_or_empty(task.apiBaseUrl),
                                       [&] { return video_task_api_service_id(settings, task); });
  if (!fill) return false;
  if (fill->service_id) task.apiServiceId = std::move(fill->service_id);
  if (fill->base_url) task.apiBaseUrl = std::move(fill->base_url);
  return true;
}

bool migrate_unattributed_legacy_video_task(VideoTask& task) {
  if (!video_task_lacks_service_attribution(task)) return false;
  if (task.status == task_status::kCompleted) {
    if (task.costSource == kLegacyUnverifiable || task.costSource == kProviderActual) return false;
    task.costSource = std::string(kLegacyUnverifiable);
    return true;
  }
  if (task.status == task_status::kQueued || task.status == task_status::kInProgress) {
    task.status = std::string(task_status::kFailed);
    task.error = std::string(kUnattributedTaskStopped);
    task.updatedAt = rfc3339_utc();
    return true;
  }
  return false;
}

Result<std::size_t> backfill_video_task_api_service_ids(Database& history, const AppSettings& settings,
                                                        std::string_view account, std::vector<VideoTask>& tasks) {
  std::size_t changed = 0;
  for (auto& task : tasks) {
    if (!backfill_video_task_api_service_id(settings, task)) continue;
    VL_TRY_STATUS(write_task(history, task, account));
    ++changed;
  }
  return changed;
}

Status migrate_unattributed_legacy_video_tasks(Database& history, std::string_view account,
                                               std::vector<VideoTask>& tasks) {
  for (auto& task : tasks) {
    if (migrate_unattributed_legacy_video_task(task)) VL_TRY_STATUS(write_task(history, task, account));
  }
  return {};
}

Result<std::size_t> backfill_all_legacy_video_task_service_ids(Database& history, const AppSettings& settings) {
  // Without a configured video service no task can be tied to one.
  if (settings.videoApiServices.empty()) return 0;
  std::size_t changed = 0;
  for (auto& [owner, task] : VL_TRY(tasks_that_may_lack_attribution(history))) {
    if (!backfill_video_task_api_service_id(settings, task)) continue;
    VL_TRY_STATUS(write_task(history, task, owner));
    ++changed;
  }
  return changed;
}

}  // namespace velmora

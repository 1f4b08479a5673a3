/*
 * Asks a task's own service for its state and writes the answer back to the stored row. The query
 * holds the task's lock from the first read to the last write, while the history database is
 * locked just for each read or write. The answer is applied to an in-memory copy first; a
 * completed task without a saved file is then stored with its URL, downloaded, and stored again
 * with the file path or an error text. A deletion that begins meanwhile ends the query with the
 * same error as a missing row.
 */
#include "video/task_query.h"


#include "core/api_error.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "core/time.h"
#include "core/url.h"
#include "services/endpoints.h"
#include "services/platform_session.h"
#include "services/keyed_request.h"
#include "services/task_attribution.h"
#include "services/wallet_balance.h"
#include "services/legacy_backfills.h"
#include "records/settings.h"
#include "storage/stored_settings.h"
#include "storage/no_row.h"
#include "storage/task_store.h"
#include "video/result_files.h"
#include "services/task_responses.h"
#include "video/veo_request.h"
#include "video/wan_video.h"
#include "records/protocol_names.h"

namespace velmora {
namespace {

constexpr std::string_view kProviderActual = "provider_actual";

// A Veo operation name keeps its slashes ("models/x/operations/y"); each segment is encoded on its own.
std::string encoded_operation_name(std::string_view name) {
  // "/operations/a b" loses its leading slash and becomes "operations/a%20b": the slashes between
  // segments are copied as they are, and the last segment is the one with no slash after it.
  name = trim(name);
  while (name.starts_with('/')) name.remove_prefix(1);
  std::string encoded;
  while (true) {
    const auto slash = name.find('/');
    encoded += percent_encode_path_segment(name.substr(0, slash));
    if (slash == std::string_view::npos) break;
    encoded += '/';
    name.remove_prefix(slash + 1);
  }
  return encoded;
}

// Answers a pointer into `answer`, valid as long as that JSON lives and is unchanged; a missing or
// non-string value gives null.
const std::string* string_at(const Json& answer, std::string_view pointer) {
  const Json* value = json_pointer_value(answer, pointer);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::uint64_t> reported_quota(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Unsigned integers are read directly, because a detour through double would lose exactness
  // above 2^53. Other numbers and decimal text go through quota_count.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number()) return quota_count(value->get<double>());
  if (value->is_string()) {
    if (const auto number = parse_decimal_number(value->get_ref<const std::string&>())) return quota_count(*number);
  }
  return std::nullopt;
}

// `velmora_cost` wins over `usage`, and a numeric points amount then replaces the amount, currency
// and source of either, but not the quota. An answer with cost amount 3, quota 5 and points 12
// ends as 12 POINTS with quota 5. If none of the three amounts is usable, the cost stored earlier
// stays.
void apply_cost(VideoTask& task, const Json& answer) {
  if (const auto amount = wallet_number(json_pointer_value(answer, "/velmora_cost/amount"))) {
    const std::string* currency = string_at(answer, "/velmora_cost/currency");
    const std::string* source = string_at(answer, "/velmora_cost/source");
    task.costAmount = *amount;
    task.costCurrency = currency ? *currency : "CNY";
    task.costQuota = reported_quota(json_pointer_value(answer, "/velmora_cost/quota"));
    task.costSource = source ? std::optional<std::string>(*source) : std::nullopt;
  } else if (const auto rmb = wallet_number(json_pointer_value(answer, "/usage/cost_rmb"))) {
    const std::string* currency = string_at(answer, "/usage/cost_currency");
    task.costAmount = *rmb;
    task.costCurrency = currency ? *currency : "CNY";
    task.costQuota.reset();
    task.costSource = std::string(kProviderActual);
  }
  if (const Json* points = json_pointer_value(answer, "/velmora_points/amount"); points && points->is_number()) {
    task.costAmount = points->get<double>();
    task.costCurrency = "POINTS";
    task.costSource = std::string(kProviderActual);
  }
}

bool has_saved_video(const VideoTask& task) {
  return task.status == task_status::kCompleted && task.outputPath.has_value();
}

// Writes back over the stored row only: a task deleted meanwhile stays deleted.
Status store(DatabaseState& databases, const VideoTask& task, std::string_view account) {
  auto history = VL_TRY(lock_history_database(databases));
  return rewrite_task(*history, task, account);
}

// The stored task, with the attribution of an older version filled in (and written) where that is certain.
Result<VideoTask> stored_task(DatabaseState& databases, const AppSettings& settings, std::string_view id,
                              std::string_view account) {
  auto history = VL_TRY(lock_history_database(databases));
  VideoTask task = VL_TRY(get_task(*history, id, account));
  const bool changed =
      migrate_unattributed_legacy_video_task(task) || backfill_video_task_api_service_id(settings, task);
  // Written under the same lock as the read, so no other writer of the history database can come
  // between the two.
  if (changed) VL_TRY_STATUS(write_task(*history, task, account));
  return task;
}

}  // namespace

std::string video_task_status_url(std::string_view protocol, std::string_view root, std::string_view remote_id,
                                  std::string_view model) {
  if (protocol == protocol::kGeminiVeo) return gemini_operation_url(root, encoded_operation_name(remote_id));
  const std::string id = percent_encode_path_segment(remote_id);
  if (protocol == protocol::kVizuvoVideo) return std::string(root) + "/v1/tasks/" + id;
  // The model decides this path, not the protocol, so the check has to come before the general
  // videos path.
  if (wan_video::is_wan3_r2v(model)) return std::string(root) + "/v1/video/generations/" + id;
  return std::string(root) + "/v1/videos/" + id;
}

void apply_video_task_answer(VideoTask& task, const Json& answer, std::string_view protocol) {
  // Taken before the status is touched. When it is true, a late answer can still change the cost
  // and the update time, but not the status or progress.
  const bool keep_completion = has_saved_video(task);
  // A Veo status is read from the answer alone; the other protocols also get the task's present
  // status.
  const std::string_view status =
      protocol == protocol::kGeminiVeo ? gemini_veo_task_status(answer) : video_task_status(answer, task.status);
  const std::uint8_t progress = video_task_progress(answer, task.progress);
  if (!keep_completion) {
    task.status = std::string(status);
    task.progress = progress;
  }
  task.updatedAt = rfc3339_utc();
  apply_cost(task, answer);
  // Tests the status after the update above, so a task kept as completed cannot pick up a failure
  // text here.
  if (task.status == task_status::kFailed) {
    task.error = video_task_error(answer).value_or("生成失败，费用已由上游退还。");
  }
}

HttpRequest result_download_request(std::string_view url, std::string_view root, std::string_view protocol,
                                    std::string_view key) {
  if (same_origin(url, root)) return provider_json_request(HttpMethod::Get, std::string(url), protocol, key);
  return HttpRequest{.method = HttpMethod::Get, .url = std::string(url), .credentials = Credentials::None};
}

Result<VideoTaskQueryResult> query_video_task(const VideoAccess& access, std::string_view task_id) {
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));
  const std::string& account = session.user.id;
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));

  // Held from the first read to the last write, so a concurrent follower of the same task sees what this one
  // stored rather than overwriting it.
  const TaskLocks::Hold hold = access.task_locks.hold(task_id);
  VideoTask task = VL_TRY(stored_task(access.databases, settings, task_id, account));
  // Without a known service there is nobody to ask: the task goes back as stored, with no request
  // sent and no notification.
  if (video_task_lacks_service_attribution(task)) return VideoTaskQueryResult{std::move(task), false};
  if (!task.remoteId || is_blank(*task.remoteId)) return fail_message("此任务没有远程任务 ID。");

  const ApiServiceEndpoint endpoint = VL_TRY(video_task_api_endpoint(settings, task));
  const std::string protocol = VL_TRY(video_task_api_protocol(settings, task));
  // A stored name may come from an imported or hand-edited library, not only from our own submission.
  if (protocol == protocol::kGeminiVeo && !is_acceptable_operation_name(trim(*task.remoteId))) {
    return fail_message(std::string(kUnacceptableOperationName));
  }
  const std::string key =
      VL_TRY(request_key_for_service(access.secrets, session, endpoint.serviceId, endpoint.baseUrl));

  const HttpRequest request = provider_json_request(
      HttpMethod::Get, video_task_status_url(protocol, endpoint.baseUrl, *task.remoteId, task.model), protocol, key);
  const HttpResponse response = VL_TRY(access.http.send(request));
  // A body that is not JSON becomes an empty object, so an error page still ends in an error that
  // carries the HTTP status.
  const Json answer = response.json().value_or(Json::object());
  if (!response.is_success()) return fail(api_error(response.status, answer));

  // Has to be read before the answer is applied, which may overwrite the status; `just_completed`
  // below depends on the old value.
  const bool was_completed = task.status == task_status::kCompleted;
  apply_video_task_answer(task, answer, protocol);

  // A task completed earlier whose file could not be saved enters here again, so querying it once
  // more retries the download without a second notification.
  if (task.status == task_status::kCompleted && !task.outputPath) {
    task.progress = 100;
    task.error.reset();
    if (const auto url = video_task_output_url(answer)) {
      // The user may have deleted the task while its status was asked for: nothing is saved for it then.
      const auto still_wanted = [&] { return !access.task_locks.withdrawn(task_id); };
      if (!still_wanted()) return fail(no_row_error());
      task.outputUrl = *url;
      // Stored before the long download, so the URL is kept even if the program ends during it.
      VL_TRY_STATUS(store(access.databases, task, account));
      auto saved = save_task_result(access.http, result_download_request(*url, endpoint.baseUrl, protocol, key), task,
                                    effective_output_directory(settings), still_wanted);
      // A save that failed while the task was being deleted is reported as a missing row, not as a
      // failed download.
      if (!saved && !still_wanted()) return fail(no_row_error());
      if (saved) {
        task.outputPath = std::move(*saved);
      } else {
        // The status stays completed and the URL is already stored, so a later copy can fetch the
        // video from there.
        task.error = "视频已生成，但自动保存到本机失败：" + app_error_text(saved.error()) + "。可在作品库中重新下载。";
      }
    } else {
      task.error = "任务已完成，但接口响应中没有可下载的视频链接。";
    }
  }
  // Records the final state on each path that gets here: still running, failed, saved, or
  // completed with an error text.
  VL_TRY_STATUS(store(access.databases, task, account));
  const bool just_completed = !was_completed && task.status == task_status::kCompleted;
  return VideoTaskQueryResult{std::move(task), just_completed};
}

}  // namespace velmora

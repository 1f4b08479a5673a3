/*
 * Registers video tasks with the platform and later collects the results it holds for them. A sync
 * loads the session, settings and stored tasks, registers running tasks again, asks for the
 * pending list and works through the deliveries one by one. Each delivery is handled under its
 * task's lock, and a changed task is stored before its delivery is acknowledged, so a failure in
 * between leaves the delivery to a later sync. The history lock is taken for short database steps
 * and is not held across the requests. A failed registration or download does not end the sync,
 * but a database or list failure does.
 */
#include "video/offline_delivery.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "core/url.h"
#include "services/device_id.h"
#include "services/keyed_request.h"
#include "services/legacy_backfills.h"
#include "services/platform_session.h"
#include "services/task_attribution.h"
#include "storage/no_row.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"
#include "video/result_files.h"
#include "video/wan_video.h"
#include "records/protocol_names.h"

namespace velmora {
namespace {

constexpr auto kRegisterTimeout = std::chrono::seconds(15);
constexpr auto kPendingTimeout = std::chrono::seconds(20);
constexpr auto kAcknowledgeTimeout = std::chrono::seconds(15);
// Twenty minutes, because this request carries a whole video, unlike the short exchanges above.
constexpr auto kFetchTimeout = std::chrono::seconds(1200);
// The sync searches stored error texts for this wording, so tasks stored with it are recognised
// only while it stays the same.
constexpr std::string_view kStoppedByUser = "已由用户停止本地跟踪";

void log_line(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

std::string without_trailing_slashes(std::string_view text) {
  // The view is narrowed in place and copied once at the end: " host/api// " becomes "host/api",
  // and a text of nothing but slashes comes out empty.
  text = trim(text);
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// Callers append paths that begin with a slash, so the root must not end in one. An empty result
// means that no platform address is configured.
std::string platform_root(const PlatformSession& session) { return without_trailing_slashes(session.api_base_url); }

// A platform request with the device and session headers; both are credentials, so it follows no redirect.
HttpRequest platform_request(HttpMethod method, std::string url, std::string_view device_id,
                             const PlatformSession& session, std::chrono::seconds timeout) {
  HttpRequest request{.method = method, .url = std::move(url), .credentials = Credentials::Carried, .timeout = timeout};
  request.headers.push_back({"X-Velmora-Device", std::string(device_id)});
  request.headers.push_back({"Authorization", "Bearer " + session.access_token});
  return request;
}

// Writes back over the stored row only: a task deleted meanwhile stays deleted.
Status write_stored(DatabaseState& databases, const VideoTask& task, std::string_view account) {
  // The lock lasts until the return, so the rewrite runs under it and it is released before the
  // caller sends an acknowledgement.
  auto history = VL_TRY(lock_history_database(databases));
  return rewrite_task(*history, task, account);
}

// Failures are left alone: the delivery stays pending and a later sync acknowledges it without a second download.
void acknowledge(const VideoAccess& access, const std::string& root, std::string_view device_id,
                 const PlatformSession& session, std::string_view delivery_id) {
  // The id is escaped as one path segment, so a slash or question mark inside it cannot change
  // which route is called.
  HttpRequest request =
      platform_request(HttpMethod::Post, root + "/v1/video-deliveries/" + percent_encode_path_segment(delivery_id) + "/ack",
                       device_id, session, kAcknowledgeTimeout);
  (void)access.http.send(request);
}

// The error_code overload does not throw: a path that cannot be examined counts as missing, and
// the result is then downloaded again.
bool saved_file_exists(const VideoTask& task) {
  if (!task.outputPath) return false;
  std::error_code error;
  return std::filesystem::exists(*task.outputPath, error);
}

// Registers every running Seedance task again whose attribution is certain; failures are skipped.
void register_running_tasks(const VideoAccess& access, const AppSettings& settings, const PlatformSession& session,
                            const std::vector<VideoTask>& tasks) {
  for (const VideoTask& task : tasks) {
    const bool running = task.status == task_status::kQueued || task.status == task_status::kInProgress;
    // Without a remote id the platform would have nothing to follow at the provider.
    if (!running || !task.remoteId) continue;
    const auto protocol = video_task_api_protocol(settings, task);
    if (!protocol || *protocol != protocol::kSeedanceVideo) continue;
    const auto service_id = video_task_api_service_id(settings, task);
    // A failed service lookup is carried over into the address result, so the one check below
    // covers both and the later use of *service_id is valid.
    const auto root = service_id ? video_task_api_base_url(settings, task) : Result<std::string>(fail(service_id.error()));
    if (!root) {
      log_line("Velmora skipped unsafe offline registration for task " + task.id + ": " + app_error_text(root.error()));
      continue;
    }
    // The key is looked up for each task, since tasks may belong to different services; a missing
    // key skips this task alone.
    const auto key = request_key_for_service(access.secrets, session, *service_id, *root);
    if (!key) {
      log_line("Velmora skipped offline registration for task " + task.id + ": " + app_error_text(key.error()));
      continue;
    }
    (void)register_offline_video_delivery(access, task, *root, *key, session);
  }
}

}  // namespace

Status register_offline_video_delivery(const VideoAccess& access, const VideoTask& task,
                                       std::string_view provider_base_url, std::string_view provider_key,
                                       const PlatformSession& session) {
  // Tested first, so a model that is never registered counts as success even without a remote id
  // or a platform address.
  if (wan_video::is_wan3_r2v(task.model)) return {};
  if (!task.remoteId) return fail_message("视频任务缺少远程任务 ID。");
  const std::string root = platform_root(session);
  if (root.empty()) return fail_message("平台服务地址尚未配置。");
  const std::string device_id = VL_TRY(stored_platform_device_id(access.data_dir));
  HttpRequest request = platform_request(HttpMethod::Post, root + "/v1/video-deliveries", device_id, session,
                                         kRegisterTimeout);
  request.headers.push_back({"Content-Type", "application/json"});
  // The provider's key travels in the body, while the Authorization header carries the platform
  // session's token. The local task id comes back in the pending delivery, where the sync uses it
  // to find the task.
  request.body = write_json(Json{{"apiKey", provider_key},
                                 {"localTaskId", task.id},
                                 {"providerBaseUrl", without_trailing_slashes(provider_base_url)},
                                 {"providerTaskId", *task.remoteId}});
  const HttpResponse response = VL_TRY(access.http.send(request));
  if (!response.is_success()) return fail_message("离线回传任务注册失败：HTTP " + std::to_string(response.status));
  return {};
}

Result<std::vector<OfflineVideoDelivery>> pending_deliveries(const Json& envelope) {
  // Only an object is searched for "data"; another kind of envelope gets its own end, and the
  // check below refuses it before `data` is dereferenced.
  const auto data = envelope.is_object() ? envelope.find("data") : envelope.end();
  if (!envelope.is_object() || data == envelope.end() || !data->is_array()) {
    return fail(AppError::Network("the pending delivery list does not decode: no list under \"data\""));
  }
  std::vector<OfflineVideoDelivery> deliveries;
  for (const Json& item : *data) {
    auto delivery = decode_json<OfflineVideoDelivery>(item);
    if (!delivery) {
      log_line("Velmora skipped an offline delivery that does not decode: " + delivery.error());
      continue;
    }
    deliveries.push_back(std::move(*delivery));
  }
  return deliveries;
}

// An error on a later delivery ends the sync without the list of changes, though tasks already
// written stay written.
Result<std::vector<VideoTask>> sync_offline_video_results(const VideoAccess& access) {
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));
  const std::string root = platform_root(session);
  // With no platform address there is nothing to collect, which counts as success here, whereas
  // registration reports it as an error.
  if (root.empty()) return std::vector<VideoTask>{};
  const std::string device_id = VL_TRY(stored_platform_device_id(access.data_dir));
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const std::string& account = session.user.id;
  // The lambda bounds the history lock, which is released before the requests below, so a slow
  // answer does not hold up other users of the database.
  std::vector<VideoTask> tasks = VL_TRY([&]() -> Result<std::vector<VideoTask>> {
    auto history = VL_TRY(lock_history_database(access.databases));
    std::vector<VideoTask> listed = VL_TRY(list_tasks(*history, account));
    // Both steps work on the list just read and run before the registration below, which needs
    // each running task's service id.
    VL_TRY_STATUS(migrate_unattributed_legacy_video_tasks(*history, account, listed));
    VL_TRY(backfill_video_task_api_service_ids(*history, settings, account, listed));
    return listed;
  }());
  // Its failures do not come back here, so finished results are collected even when no
  // registration succeeds.
  register_running_tasks(access, settings, session, tasks);

  const HttpResponse listed = VL_TRY(access.http.send(
      platform_request(HttpMethod::Get, root + "/v1/video-deliveries/pending", device_id, session, kPendingTimeout)));
  if (!listed.is_success()) return fail_message("查询离线视频结果失败：HTTP " + std::to_string(listed.status));
  auto envelope = listed.json();
  if (!envelope) return fail(AppError::Network("the pending delivery list does not decode: " + app_error_text(envelope.error())));
  const std::vector<OfflineVideoDelivery> deliveries = VL_TRY(pending_deliveries(*envelope));

  std::vector<VideoTask> changed;
  for (const OfflineVideoDelivery& delivery : deliveries) {
    // The same lock as the status query: neither writes back a task without what the other just stored.
    const TaskLocks::Hold hold = access.task_locks.hold(delivery.localTaskId);
    // Read again under the task's lock, because the list from the start may be out of date after
    // the requests and earlier downloads.
    auto found = [&]() -> Result<VideoTask> {
      auto history = VL_TRY(lock_history_database(access.databases));
      return get_task(*history, delivery.localTaskId, account);
    }();
    // This account's history has no such task, so the result has nowhere to go; acknowledging it
    // keeps it from returning in each later sync.
    if (!found && is_no_row_error(found.error())) {
      acknowledge(access, root, device_id, session, delivery.id);
      continue;
    }
    // Any error other than a missing row ends the sync, since a database failure does not prove
    // that the task is gone.
    VideoTask task = VL_TRY(std::move(found));
    // A delivery whose earlier acknowledgement was lost ends here: its file is already saved, so
    // it is acknowledged without a second download.
    if (saved_file_exists(task) || (task.error && task.error->find(kStoppedByUser) != std::string::npos)) {
      acknowledge(access, root, device_id, session, delivery.id);
      continue;
    }
    // This comes after the saved-file check, so a late failure report cannot overwrite a task
    // whose video is on disk.
    if (delivery.status == task_status::kFailed) {
      task.status = std::string(task_status::kFailed);
      task.progress = delivery.progress;
      task.error = delivery.error.value_or("视频生成或离线回传失败。");
      task.updatedAt = rfc3339_utc();
      VL_TRY_STATUS(write_stored(access.databases, task, account));
      acknowledge(access, root, device_id, session, delivery.id);
      changed.push_back(std::move(task));
      continue;
    }
    // Nothing can be fetched without an address, so the delivery stays unacknowledged for a later
    // sync.
    if (!delivery.downloadUrl) continue;

    // The address comes from the delivery and may lie on another host, so the request starts out
    // without credentials.
    HttpRequest fetch{.method = HttpMethod::Get, .url = *delivery.downloadUrl, .credentials = Credentials::None,
                      .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kFetchTimeout)};
    // The session's headers go only to the platform's own origin.
    if (same_origin(*delivery.downloadUrl, root)) {
      fetch = platform_request(HttpMethod::Get, *delivery.downloadUrl, device_id, session, kFetchTimeout);
    }
    // A deletion waiting for this task's lock ends the download: nothing is saved for a task being deleted.
    const auto still_wanted = [&] { return !access.task_locks.withdrawn(delivery.localTaskId); };
    auto saved = save_task_result(access.http, std::move(fetch), task, effective_output_directory(settings), still_wanted);
    // A failed download leaves the stored task and the delivery as they were, and the loop goes on
    // with the next one.
    if (!saved) {
      log_line("Velmora offline video download will retry: " + app_error_text(saved.error()));
      continue;
    }
    task.status = std::string(task_status::kCompleted);
    task.progress = 100;
    task.outputPath = std::move(*saved);
    // The local file now stands for the result, so the remote address is dropped along with any
    // error left from an earlier attempt.
    task.outputUrl.reset();
    task.error.reset();
    task.updatedAt = rfc3339_utc();
    // The file is in place before the row says completed, and the row is stored before the
    // acknowledgement; stopping between two steps leaves a delivery that can be taken up again.
    VL_TRY_STATUS(write_stored(access.databases, task, account));
    acknowledge(access, root, device_id, session, delivery.id);
    changed.push_back(std::move(task));
  }
  return changed;
}

}  // namespace velmora

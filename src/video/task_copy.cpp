/*
 * Writes a finished video to a path the user picked and answers that path. The task is looked up
 * under the signed-in account and the destination is checked and its folder created before any
 * video bytes move. A saved local file is copied if it still exists; otherwise the stored output
 * URL is fetched with the request rules of the task's own service.
 */
#include "video/task_copy.h"


#include "core/fs.h"
#include "core/text.h"
#include "services/platform_session.h"
#include "services/keyed_request.h"
#include "services/task_attribution.h"
#include "records/settings.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"
#include "video/result_files.h"
#include "video/task_query.h"
#include "services/task_responses.h"

namespace velmora {
namespace {

// The history lock is a local of this function, so it is released on return and is not held during
// the copy or download that follows.
Result<VideoTask> stored_task(DatabaseState& databases, std::string_view id, std::string_view account) {
  auto history = VL_TRY(lock_history_database(databases));
  return get_task(*history, id, account);
}

// Through "<to>.part" and a rename, so a failed copy never leaves half a video under the chosen name.
Status copy_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Appended without a separator, "/v/a.mp4" becomes "/v/a.mp4.part": the partial file sits in the
  // target's own folder, so the rename does not have to cross file systems.
  const std::filesystem::path part = std::filesystem::path(to) += ".part";
  std::error_code error;
  std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(part, to, error);
  if (error) {
    // A second error code keeps the outcome of the cleanup from replacing the error that is
    // reported.
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return fail(file_error(error));
  }
  return {};
}

}  // namespace

Result<std::string> download_task_copy(const VideoAccess& access, std::string_view task_id,
                                       std::string_view destination) {
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const VideoTask task = VL_TRY(stored_task(access.databases, task_id, session.user.id));
  if (task.status != task_status::kCompleted) return fail_message("任务尚未完成，暂时无法下载。");

  const std::string_view trimmed = trim(destination);
  if (trimmed.empty()) return fail_message("请选择成片保存路径。");
  std::filesystem::path target = VL_TRY(path_from_outside(trimmed));
  if (!target.has_extension()) target += ".mp4";
  if (target.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return fail(file_error(error));
  }

  if (task.outputPath) {
    std::error_code error;
    const std::filesystem::path saved = *task.outputPath;
    // If the check itself fails, `exists` answers false and the download below is tried instead.
    if (std::filesystem::exists(saved, error)) {
      // When the user picks the saved file itself there is nothing to copy, and its path is
      // answered as it is.
      if (saved != target) VL_TRY_STATUS(copy_replacing(saved, target));
      return target.string();
    }
  }

  if (!task.outputUrl) return fail_message("作品没有可用的本地文件或下载地址。");
  const std::string protocol = VL_TRY(video_task_api_protocol(settings, task));
  const ApiServiceEndpoint endpoint = VL_TRY(video_task_api_endpoint(settings, task));
  const std::string key =
      VL_TRY(request_key_for_service(access.secrets, session, endpoint.serviceId, endpoint.baseUrl));
  const StreamedDownload download = VL_TRY(stream_download_to_file(
      access.http, result_download_request(*task.outputUrl, endpoint.baseUrl, protocol, key), target));
  // The status is judged first, so an HTTP error with an empty body is reported by its code and
  // not as an empty video.
  if (download.status < 200 || download.status >= 300) {
    return fail_message("下载作品失败：HTTP " + std::to_string(download.status));
  }
  if (download.bytes == 0) return fail_message("下载作品失败：视频内容为空");
  if (!download.video) return fail_message("下载作品失败：下载的内容不是视频文件");
  return target.string();
}

}  // namespace velmora

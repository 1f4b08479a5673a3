#pragma once

// Following a submitted video task: one status request to its own service, the task updated with what the
// provider reports (status, progress, cost, error), and on the first sight of completion the video downloaded
// into the task's result folder.

#include <string_view>

#include "core/error.h"
#include "core/record.h"
#include "video/video_access.h"
#include "records/video_task.h"

namespace velmora {

struct VideoTaskQueryResult {
  VideoTask task;
  bool justCompleted = false;  // this very call completed the task, so the page notifies once
};

template <>
struct RecordSchema<VideoTaskQueryResult> {
  using R = VideoTaskQueryResult;
  static constexpr std::string_view name = "VideoTaskQueryResult";
  static inline const auto fields = std::make_tuple(required("task", &R::task), required("justCompleted", &R::justCompleted));
};

// The status URL of a stored task on its service root; the remote id is always one encoded path segment (a Veo
// operation name: each of its segments), so an id can never steer the keyed request to another path.
std::string video_task_status_url(std::string_view protocol, std::string_view root, std::string_view remote_id,
                                  std::string_view model);

// The provider's answer applied to a task: status, progress, cost and the failure text. A task already
// completed with a saved video stays completed whatever the answer says.
void apply_video_task_answer(VideoTask& task, const Json& answer, std::string_view protocol);

Result<VideoTaskQueryResult> query_video_task(const VideoAccess& access, std::string_view task_id);

// The request that fetches a finished video: the key goes along only to the service's own origin (and then the
// request follows no redirect); any other host gets a request without it.
HttpRequest result_download_request(std::string_view url, std::string_view root, std::string_view protocol,
                                    std::string_view key);

}  // namespace velmora

#pragma once

// Tasks of earlier versions lack some or all of the service they were submitted to. A stored task is queried
// and costed only through that service, so the back-fill gives such tasks the attribution the configured video
// services still determine with certainty, and the settling stops the ones for which nothing can be derived: a
// finished one is marked as having an unverifiable cost, an unfinished one fails, so it is never matched to the
// wrong remote task. All of it runs under the history lock held by the caller.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/sqlite.h"
#include "records/video_task.h"

namespace velmora {

struct AppSettings;
struct ApiServiceProfile;

// What a back-fill adds to a stored record (a video task or an image work) that lacks part of its service
// attribution: the service id when it had to be derived, the service's API root when the saved address is
// blank. None when the service is not certain, is no longer configured, or nothing is missing.
struct ServiceAttributionFill {
  std::optional<std::string> service_id;
  std::optional<std::string> base_url;
};
std::optional<ServiceAttributionFill> service_attribution_fill(const std::vector<ApiServiceProfile>& services,
                                                               std::string_view saved_id,
                                                               std::string_view saved_base_url,
                                                               const std::function<Result<std::string>()>& derive);

// True when the task names no service, no address and no library record.
bool video_task_lacks_service_attribution(const VideoTask& task);

// Fills the service id and a blank address from the one configured service the task can be tied to; true when
// the task changed.
bool backfill_video_task_api_service_id(const AppSettings& settings, VideoTask& task);

// Settles a task that lacks attribution; true when it changed.
bool migrate_unattributed_legacy_video_task(VideoTask& task);

// The two over a list of the account's tasks, changed in place, each changed task written at once; the first
// failing write stops the walk (earlier writes stay).
Result<std::size_t> backfill_video_task_api_service_ids(Database& history, const AppSettings& settings,
                                                        std::string_view account, std::vector<VideoTask>& tasks);
Status migrate_unattributed_legacy_video_tasks(Database& history, std::string_view account,
                                               std::vector<VideoTask>& tasks);

// The back-fill over every owner's tasks, the ownerless ones included, each changed task written back under its
// owner. Only the tasks that may lack attribution are read (task_store.h). Answers the count of changed tasks.
Result<std::size_t> backfill_all_legacy_video_task_service_ids(Database& history, const AppSettings& settings);

}  // namespace velmora

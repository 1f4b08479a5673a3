/*
 * Turns video tasks into JSON text and back through the shared record functions, and maps a
 * provider's status word to one of four. Reading leaves the status word as given;
 * normalize_task_status is a separate step that the readers here do not call.
 */
#include "records/video_task.h"

#include <algorithm>
#include <span>
#include <utility>

#include "core/text.h"

namespace velmora {

std::string write_video_task_json(const VideoTask& task) { return write_record(task); }

std::string write_video_task_list_json(const std::vector<VideoTask>& tasks) { return write_record(tasks); }

Result<VideoTask> parse_video_task_json(std::string_view text) { return parse_record<VideoTask>(text); }

Decoded<VideoTask> read_video_task_value(const Json& value) { return read_record<VideoTask>(value); }

std::string_view normalize_task_status(std::string_view word) {
  // The lists below are lower case and compared exactly, so a new entry must be lower case too.
  // "IN-PROGRESS" becomes "in-progress" and gives in_progress.
  const std::string key = to_ascii_lowercase(trim(word));
  static constexpr std::string_view kQueuedWords[] = {"queued", "pending", "waiting", "submitted", "not_start"};
  static constexpr std::string_view kRunningWords[] = {"running",    "started",     "processing",
                                                       "generating", "in_progress", "in-progress"};
  static constexpr std::string_view kCompletedWords[] = {"done", "success", "complete", "completed", "succeeded"};
  static constexpr std::string_view kFailedWords[] = {"error", "failed", "failure", "expired", "canceled", "cancelled"};
  const std::pair<std::string_view, std::span<const std::string_view>> groups[] = {
      {task_status::kQueued, kQueuedWords},
      {task_status::kInProgress, kRunningWords},
      {task_status::kCompleted, kCompletedWords},
      {task_status::kFailed, kFailedWords},
  };
  for (const auto& [status, words] : groups) {
    // The result views a constant and not key, so it stays valid after the return.
    if (std::ranges::find(words, key) != words.end()) return status;
  }
  return task_status::kInProgress;
}

}  // namespace velmora

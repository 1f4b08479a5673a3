/*
 * Builds the local task record from a draft and the provider's answer to its submission. Status
 * and progress are read from the answer, while title, prompt and mode come from the draft. The
 * draft's parameters and references are moved out last, after everything that reads them.
 */
#include "video/submitted_task.h"

#include "core/ids.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "core/time.h"
#include "services/task_responses.h"
#include "records/protocol_names.h"

namespace velmora {
namespace {

constexpr std::size_t kTitleFromPromptCharacters = 18;

std::string task_title(const GenerationDraft& draft) {
  const std::string_view title = trim(draft.title);
  if (!title.empty()) return std::string(title);
  // Counting code points rather than bytes keeps a Chinese prompt from being cut inside a
  // character.
  if (!draft.prompt.empty()) return take_code_points(draft.prompt, kTitleFromPromptCharacters);
  return "未命名创作";
}

std::string_view submitted_status(const Json& answer, std::string_view protocol) {
  if (protocol == protocol::kGeminiVeo) {
    // A missing or non-boolean flag counts as not done, so the task starts as queued.
    const Json* done = json_pointer_value(answer, "/done");
    return done && done->is_boolean() && done->get<bool>() ? task_status::kCompleted : task_status::kQueued;
  }
  return video_task_status(answer, task_status::kQueued);
}

}  // namespace

VideoTask submitted_video_task(GenerationDraft draft, const Json& answer, std::string remote_id, std::string model,
                               std::optional<std::string> service_id, std::optional<std::string> base_url,
                               std::string protocol) {
  VideoTask task;
  task.id = uuid_v4();
  task.remoteId = std::move(remote_id);
  task.title = task_title(draft);
  task.prompt = draft.prompt;
  task.mode = draft.parameters.mode;
  task.status = std::string(submitted_status(answer, protocol));
  task.progress = video_task_progress(answer, 0);
  task.createdAt = rfc3339_utc();
  // Copied instead of reading the clock again, so both times of a new task are equal.
  task.updatedAt = task.createdAt;
  task.model = std::move(model);
  task.apiServiceId = std::move(service_id);
  task.apiBaseUrl = std::move(base_url);
  task.apiProtocol = std::move(protocol);
  // Without a numeric amount in the answer, the cost fields keep their defaults.
  if (const Json* points = json_pointer_value(answer, "/velmora_points/amount"); points && points->is_number()) {
    task.costAmount = points->get<double>();
    task.costCurrency = "POINTS";
    task.costSource = "provider_actual";
  }
  task.parameters = std::move(draft.parameters);
  task.references = std::move(draft.references);
  return task;
}

}  // namespace velmora

#pragma once

// The Seedance image task: a JSON request is submitted, the task is polled until it completes or fails, and
// the image is fetched from the result address. The references arrive as public URLs: callers upload them.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancellable_wait.h"
#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "image_library/image_results.h"

namespace velmora {

// The request body (members in alphabetical order), after the model family's own checks.
Result<Json> seedance_image_request_payload(std::string_view model, std::string_view prompt,
                                            const std::vector<std::string>& references, std::string_view size,
                                            std::string_view resolution);

// Readers of the task answers: the first pointer present decides, whatever its value.
std::optional<std::string> seedance_image_task_id(const Json& answer);
std::string_view seedance_image_task_status(const Json& answer);  // one of the four canonical statuses
std::optional<std::string> seedance_image_result_url(const Json& answer);
std::optional<std::string> seedance_image_failure_reason(const Json& answer);

struct SeedanceImageRequest {
  std::string root;  // `image_api_root` of the service's base URL
  std::string key;
  std::optional<std::string> capability;  // header X-Velmora-Capability of the submit
  std::string model;
  std::string prompt;
  std::vector<std::string> references;  // public URLs of the uploaded references
  std::string size;
  std::string resolution;
};

// Why an image task's wait ended early: the program is quitting.
inline constexpr std::string_view kImageTaskWaitStopped = "程序正在退出，已停止等待图像任务。";

struct TaskPolling {
  PollSleeper sleep;
  std::size_t max_polls = 120;
  std::chrono::milliseconds interval = std::chrono::seconds(3);
};

// The image of one task, with its task id as `remote_id`; the bytes are not checked for their format here.
Result<GeneratedImage> request_seedance_image(const HttpClient& client, const SeedanceImageRequest& request,
                                              const TaskPolling& polling);

}  // namespace velmora

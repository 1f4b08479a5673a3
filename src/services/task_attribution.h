#pragma once

// Which configured service a stored video task or image work belongs to, and so which key may be sent on its
// behalf. Between creation and a later query or cost look-up the user may remove a service, point it at another
// host or add services that share an address, and works of older versions carry no service at all. These rules
// answer only when the service is certain and otherwise refuse with a message; a key is never chosen by guessing.
// All of them read the settings and the stored record and nothing else.

#include <compare>
#include <string>

#include "core/error.h"

namespace velmora {

struct AppSettings;
struct VideoTask;
struct ImageWork;

// A service id with the API root its requests go to; the cost back-fills group stored work by it.
struct ApiServiceEndpoint {
  std::string serviceId;
  std::string baseUrl;

  friend auto operator<=>(const ApiServiceEndpoint&, const ApiServiceEndpoint&) = default;
};

// The id of the video service a stored task belongs to: its saved id, else the service of its library record
// (when that agrees with the saved address), else the one video service with the saved address's root.
Result<std::string> video_task_api_service_id(const AppSettings& settings, const VideoTask& task);

// The API root to call for a stored task: its saved root, checked against the saved service as it is configured
// now.
Result<std::string> video_task_api_base_url(const AppSettings& settings, const VideoTask& task);

// The service id and then the root; the first refusal wins.
Result<ApiServiceEndpoint> video_task_api_endpoint(const AppSettings& settings, const VideoTask& task);

// The concrete video protocol to follow a stored task with.
Result<std::string> video_task_api_protocol(const AppSettings& settings, const VideoTask& task);

// The id of the image service whose key may be sent for a stored work.
Result<std::string> image_work_api_service_id(const AppSettings& settings, const ImageWork& work);

}  // namespace velmora

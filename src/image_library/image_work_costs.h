#pragma once

// The actual cost of image works a relay made. It follows the video back-fill and reads the same token log,
// with the differences image works bring: they have no quota field, so a work is only updated when the money
// figure and its currency are known; the wallet is asked only when the log lists a work of the endpoint; each
// request has a time limit; and the answer is only whether anything changed.

#include <chrono>
#include <string>
#include <vector>

#include "core/error.h"
#include "services/model_service_access.h"
#include "services/video_costs.h"

namespace velmora {

struct AppSettings;
struct ImageWork;

struct ImageCostPatch {
  std::string work_id;
  std::string remote_id;   // trimmed
  std::string service_id;  // of the endpoint the cost was read from
  std::string base_url;
  std::string currency;  // never empty
  double amount = 0;
};

// How long each of the two requests of one endpoint (cost log, wallet) may take.
inline constexpr std::chrono::milliseconds kImageCostRequestLimit = std::chrono::seconds(15);

// Works with a remote id and a saved address whose cost is not yet the provider's, grouped by endpoint.
CostGroups pending_image_cost_work_groups(const AppSettings& settings, const std::vector<ImageWork>& works);

// True when a work of the signed-in account got its actual cost.
Result<bool> refresh_image_work_costs(const ModelServiceAccess& access,
                                      std::chrono::milliseconds request_limit = kImageCostRequestLimit);

}  // namespace velmora

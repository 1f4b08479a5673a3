#pragma once

// The actual cost of finished relay video tasks. A relay charges quota for a task but reports it only in its
// token log; the back-fill reads that log once per relay endpoint, converts each task's quota into money at the
// rate the relay's wallet shows, and stores it. A key only ever goes to the endpoint its task was created with;
// a task whose service can no longer be told with certainty is left alone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "services/model_service_access.h"
#include "services/task_attribution.h"
#include "services/wallet_balance.h"
#include "services/wallet_fetch.h"

namespace velmora {

struct AppSettings;
struct VideoTask;

// Relay task id (trimmed) to the quota charged for it.
using CostQuotas = std::map<std::string, std::uint64_t>;

// Endpoint to the positions of its tasks (or works) in the account's list, ascending.
using CostGroups = std::map<ApiServiceEndpoint, std::vector<std::size_t>>;

// How many quota units make one unit of the wallet's money, and that money's currency; none when the wallet
// gives no usable rate or names no currency.
struct WalletQuotaRate {
  double quota_per_money_unit = 0;
  std::string currency;
};
std::optional<WalletQuotaRate> wallet_quota_rate(const WalletBalance& wallet);

struct VideoCostPatch {
  std::optional<double> cost_amount;  // present exactly when the currency is
  std::string task_id;
  std::string remote_id;
  std::string service_id;
  std::string base_url;
  std::optional<std::string> cost_currency;
  std::uint64_t cost_quota = 0;
};

// Completed relay tasks with a remote id whose cost is still provisional.
bool needs_video_cost_refresh(const VideoTask& task);

CostGroups pending_video_cost_task_groups(const AppSettings& settings, const std::vector<VideoTask>& tasks);

// The relay's token log, read in one request: GET <root>/api/log/token with the key as bearer token.
Result<CostQuotas> fetch_video_cost_quotas(const HttpClient& client, std::string_view root, std::string_view key,
                                           RequestDeadline deadline = std::nullopt);

Result<CostQuotas> parse_video_cost_quotas(const Json& root);

std::vector<VideoCostPatch> video_cost_patches(const std::vector<VideoTask>& tasks,
                                               const std::vector<std::size_t>& positions, std::string_view service_id,
                                               std::string_view base_url, const CostQuotas& quotas,
                                               const std::optional<WalletBalance>& wallet);

// The patches of every group, one group after another. A group that fails is skipped and the others still
// run; the first failure is kept for the caller, who reports it only when nothing changed.
template <class Patch, class PatchesOfGroup>
std::vector<Patch> patches_of_groups(const CostGroups& groups, std::optional<AppError>& first_failure,
                                     PatchesOfGroup&& patches_of_group) {
  std::vector<Patch> patches;
  for (const auto& [endpoint, positions] : groups) {
    Result<std::vector<Patch>> group = patches_of_group(endpoint, positions);
    if (!group) {
      if (!first_failure) first_failure = std::move(group).error();
      continue;
    }
    patches.insert(patches.end(), std::make_move_iterator(group->begin()), std::make_move_iterator(group->end()));
  }
  return patches;
}

// The whole back-fill for the signed-in account: the tasks whose cost fields it changed, in patch order.
Result<std::vector<VideoTask>> refresh_local_video_task_costs(const ModelServiceAccess& access);

}  // namespace velmora

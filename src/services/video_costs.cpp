/*
 * Finds out what completed relay video tasks were charged and stores it with them.
 * refresh_local_video_task_costs drives the work: it loads the account's tasks, groups the pending
 * ones by endpoint, reads each group's token log and wallet, and turns matching log rows into
 * patches. The patches are applied in a separate, later step, which reads settings and tasks again
 * because either may have changed during the requests. Tasks and log rows are matched by trimmed
 * remote id.
 */
#include "services/video_costs.h"

#include <cmath>
#include <cstdio>

#include "core/api_error.h"
#include "core/text.h"
#include "services/keyed_request.h"
#include "services/platform_session.h"
#include "services/service_profiles.h"
#include "services/legacy_backfills.h"
#include "records/settings.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"
#include "records/video_task.h"
#include "records/protocol_names.h"

namespace velmora {
namespace {

// Marks a cost as settled: needs_video_cost_refresh turns down a task with this source, so later
// runs leave it alone.
constexpr std::string_view kProviderActual = "provider_actual";

void report(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

// The quota of one log row: an exact non-negative integer, or any other number or decimal text (not trimmed)
// rounded to whole units.
std::optional<std::uint64_t> row_quota(const Json& value) {
  // Read directly as an integer, because a double cannot hold every whole number above 2^53.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number()) return quota_count(value.get<double>());
  if (value.is_string()) {
    if (const auto number = parse_decimal_number(value.get_ref<const std::string&>())) return quota_count(*number);
  }
  return std::nullopt;
}

// The "other" member of a log row: an object, or JSON text holding one.
std::optional<Json> row_details(const Json& row) {
  const auto other = row.find("other");
  if (other == row.end()) return std::nullopt;
  if (other->is_object()) return *other;
  if (!other->is_string()) return std::nullopt;
  // The member may be JSON written into a string, which needs a second parse; text that is no JSON
  // object makes the caller skip the row.
  auto parsed = parse_json(other->get_ref<const std::string&>());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// Building a patch and checking it later both use this form, so differences in outer white space
// do not make a task look changed. A missing id becomes an empty string.
std::string trimmed_remote_id(const std::optional<std::string>& remote_id) {
  return remote_id ? std::string(trim(*remote_id)) : std::string();
}

Result<std::vector<VideoTask>> account_tasks(DatabaseState& databases, const AppSettings& settings,
                                             const std::string& account) {
  // Held until the return, so the listing and both back-fills work through the same history
  // handle. A failure in any of them ends the whole refresh before a cost log is read.
  auto history = VL_TRY(lock_history_database(databases));
  std::vector<VideoTask> tasks = VL_TRY(list_tasks(*history, account));
  VL_TRY_STATUS(migrate_unattributed_legacy_video_tasks(*history, account, tasks));
  VL_TRY_STATUS(backfill_video_task_api_service_ids(*history, settings, account, tasks));
  return tasks;
}

// Reads one endpoint's log and wallet; the log's failure skips the group, the wallet's only the money figure.
Result<std::vector<VideoCostPatch>> group_patches(const ModelServiceAccess& access, const PlatformSession& session,
                                                  const std::vector<VideoTask>& tasks, const ApiServiceEndpoint& endpoint,
                                                  const std::vector<std::size_t>& positions) {
  // The key is requested for the same service and address that the log and wallet are then read
  // from.
  const std::string key =
      VL_TRY(request_key_for_service(access.secrets, session, endpoint.serviceId, endpoint.baseUrl));
  auto quotas = fetch_video_cost_quotas(access.http, endpoint.baseUrl, key);
  if (!quotas) {
    report("Velmora video cost refresh failed for " + endpoint.baseUrl + ": " + app_error_text(quotas.error()));
    return fail(std::move(quotas).error());
  }
  // Stays empty when the lookup fails. The patches then carry the quota without money, and the
  // tasks keep their provisional source, so a later refresh can still add the amount.
  std::optional<WalletBalance> wallet;
  if (auto fetched = fetch_wallet_balance_shared(access.wallets, access.http, endpoint.baseUrl, key)) {
    wallet = std::move(*fetched);
  } else {
    report("Velmora wallet lookup failed during video cost refresh for " + endpoint.baseUrl + ": " +
           app_error_text(fetched.error()));
  }
  return video_cost_patches(tasks, positions, endpoint.serviceId, endpoint.baseUrl, *quotas, wallet);
}

// Applies the patches to the tasks as stored now, skipping any that changed meanwhile.
Result<std::vector<VideoTask>> apply_patches(DatabaseState& databases, const AppSettings& settings,
                                             const std::string& account, const std::vector<VideoCostPatch>& patches) {
  std::vector<VideoTask> changed;
  auto history = VL_TRY(lock_history_database(databases));
  for (const VideoCostPatch& patch : patches) {
    auto task = get_task(*history, patch.task_id, account);
    // Checked again on the stored task: it may be gone, already settled or tied to another remote
    // id since the patch was made.
    if (!task || !needs_video_cost_refresh(*task) || trimmed_remote_id(task->remoteId) != patch.remote_id) continue;
    // The endpoint is worked out anew from the settings passed in; if service or address differ
    // from those the quota was read from, the patch no longer belongs to this task.
    const auto endpoint = video_task_api_endpoint(settings, *task);
    if (!endpoint || endpoint->serviceId != patch.service_id || endpoint->baseUrl != patch.base_url) continue;
    const auto before = std::make_tuple(task->costAmount, task->costCurrency, task->costQuota, task->costSource);
    task->costQuota = patch.cost_quota;
    // Without an amount, the stored money figure and its source stay as they are and only the
    // quota is updated.
    if (patch.cost_amount) {
      task->costAmount = patch.cost_amount;
      task->costCurrency = patch.cost_currency;
      task->costSource = std::string(kProviderActual);
    }
    // Avoids a write that changes nothing, such as when the wallet fails again and the same quota
    // is already stored. Such a task is left out of the returned list too.
    if (before == std::make_tuple(task->costAmount, task->costCurrency, task->costQuota, task->costSource)) continue;
    VL_TRY_STATUS(write_task(*history, *task, account));
    changed.push_back(std::move(*task));
  }
  return changed;
}

}  // namespace

std::optional<WalletQuotaRate> wallet_quota_rate(const WalletBalance& wallet) {
  double rate = kQuotaUnitsPerMoneyUnit;
  // Past use is preferred to the remaining balance as the basis of the rate. With usedQuota
  // 1,000,000 and usedAmount 2 the rate is 500,000 units per money unit. If neither pair is
  // usable, the constant stands.
  if (wallet.usedAmount > 0 && wallet.usedQuota != 0) {
    rate = static_cast<double>(wallet.usedQuota) / wallet.usedAmount;
  } else if (wallet.amount > 0 && wallet.quota != 0) {
    rate = static_cast<double>(wallet.quota) / wallet.amount;
  }
  const std::string_view currency = trim(wallet.displayType);
  // The rate later serves as a divisor, so zero and non-finite values are refused.
  if (!std::isfinite(rate) || rate == 0 || currency.empty()) return std::nullopt;
  return WalletQuotaRate{rate, std::string(currency)};
}

bool needs_video_cost_refresh(const VideoTask& task) {
  // A task without a recorded protocol counts as a relay task.
  const bool relay_task = !task.apiProtocol || *task.apiProtocol == protocol::kSeedanceVideo;
  // A missing source counts as provisional, as does any source other than the two named here.
  const bool provisional =
      !task.costSource || (*task.costSource != kProviderActual && *task.costSource != "legacy_unverifiable");
  return relay_task && task.status == "completed" && provisional && task.remoteId && !is_blank(*task.remoteId);
}

CostGroups pending_video_cost_task_groups(const AppSettings& settings, const std::vector<VideoTask>& tasks) {
  CostGroups groups;
  for (std::size_t position = 0; position < tasks.size(); ++position) {
    const VideoTask& task = tasks[position];
    if (!needs_video_cost_refresh(task)) continue;
    auto endpoint = video_task_api_endpoint(settings, task);
    // Such a task is reported and left out, without stopping the others or counting as a failure
    // of the refresh.
    if (!endpoint) {
      report("Velmora skipped unsafe video cost refresh for task " + task.id + ": " + app_error_text(endpoint.error()));
      continue;
    }
    // Stores indexes, not tasks, so the groups are valid only with the same list in the same
    // order.
    groups[std::move(*endpoint)].push_back(position);
  }
  return groups;
}

Result<CostQuotas> fetch_video_cost_quotas(const HttpClient& client, std::string_view root, std::string_view key,
                                           RequestDeadline deadline) {
  HttpRequest request;
  request.url = trimmed_base_url(root) + "/api/log/token";
  request.headers = {{"Authorization", "Bearer " + std::string(key)}};
  request.credentials = Credentials::Carried;
  request.timeout = timeout_until(deadline);
  const HttpResponse response = VL_TRY(client.send(request));
  const auto body = response.json();
  // The body is parsed before the status is looked at, because api_error needs it. An error answer
  // that is not JSON therefore gives this message, whatever its status.
  if (!body) return fail_message("费用日志接口返回了无法解析的响应。");
  if (!response.is_success()) return fail(api_error(response.status, *body));
  return parse_video_cost_quotas(*body);
}

Result<CostQuotas> parse_video_cost_quotas(const Json& root) {
  if (!root.is_object()) return fail_message("费用日志响应中缺少 data。");
  // Only a boolean false is a refusal; an answer without the flag, or with another type there, is
  // judged by its data.
  if (const auto success = root.find("success");
      success != root.end() && success->is_boolean() && !success->get<bool>()) {
    const auto message = root.find("message");
    return fail_message(message != root.end() && message->is_string() ? message->get<std::string>()
                                                                        : std::string("费用日志查询失败。"));
  }
  const auto data = root.find("data");
  // A missing array is an error, while an empty one is a valid log that yields no quotas.
  if (data == root.end() || !data->is_array()) return fail_message("费用日志响应中缺少 data。");
  CostQuotas quotas;
  for (const Json& row : *data) {
    if (!row.is_object()) continue;
    const auto details = row_details(row);
    if (!details) continue;
    const auto task_id = details->find("task_id");
    if (task_id == details->end() || !task_id->is_string() || is_blank(task_id->get_ref<const std::string&>())) continue;
    const auto actual_quota = details->find("actual_quota");
    // A row without a quota is passed over before its id is stored, so a later row for the same
    // task can still supply the figure.
    if (actual_quota == details->end()) continue;
    const auto quota = row_quota(*actual_quota);
    if (!quota) continue;
    quotas.emplace(std::string(trim(task_id->get_ref<const std::string&>())), *quota);  // the first row wins
  }
  return quotas;
}

std::vector<VideoCostPatch> video_cost_patches(const std::vector<VideoTask>& tasks,
                                               const std::vector<std::size_t>& positions, std::string_view service_id,
                                               std::string_view base_url, const CostQuotas& quotas,
                                               const std::optional<WalletBalance>& wallet) {
  const auto rate = wallet ? wallet_quota_rate(*wallet) : std::nullopt;
  std::vector<VideoCostPatch> patches;
  for (std::size_t position : positions) {
    // A position outside the list throws here rather than reading past the end.
    const VideoTask& task = tasks.at(position);
    std::string remote_id = trimmed_remote_id(task.remoteId);
    const auto quota = quotas.find(remote_id);
    // A task the log does not mention gets no patch and stays pending for a later refresh.
    if (quota == quotas.end()) continue;
    // The values follow the member order of VideoCostPatch: the first empty one is the amount, the
    // second the currency. Moving the id is fine here, as the lookup is done and its result points
    // into the map.
    VideoCostPatch patch{std::nullopt, task.id, std::move(remote_id), std::string(service_id), std::string(base_url),
                         std::nullopt, quota->second};
    if (rate) {
      patch.cost_currency = rate->currency;
      // A quota of 250,000 at 500,000 units per money unit gives 0.5.
      patch.cost_amount = static_cast<double>(quota->second) / rate->quota_per_money_unit;
    }
    patches.push_back(std::move(patch));
  }
  return patches;
}

Result<std::vector<VideoTask>> refresh_local_video_task_costs(const ModelServiceAccess& access) {
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));
  // Refers into session, which therefore has to live until the patches are applied.
  const std::string& account = session.user.id;
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const std::vector<VideoTask> tasks = VL_TRY(account_tasks(access.databases, settings, account));

  std::optional<AppError> first_failure;
  const auto patches = patches_of_groups<VideoCostPatch>(
      pending_video_cost_task_groups(settings, tasks), first_failure,
      [&](const ApiServiceEndpoint& endpoint, const std::vector<std::size_t>& positions) {
        return group_patches(access, session, tasks, endpoint, positions);
      });

  std::vector<VideoTask> changed;
  if (!patches.empty()) {
    // Settings are read again because the requests in between take time and the user may have
    // edited a service meanwhile.
    const AppSettings fresh = VL_TRY(read_settings_locked(access.databases));
    changed = VL_TRY(apply_patches(access.databases, fresh, account, patches));
  }
  // A partial success hides the failure of another group; the error is returned only when no task
  // changed. With neither changes nor a failure the result is an empty list.
  if (changed.empty() && first_failure) return fail(std::move(*first_failure));
  return changed;
}

}  // namespace velmora

/*
 * Replaces missing or unconfirmed image costs with the amounts the relay actually charged. Works
 * of the signed-in account are read and back-filled under the history lock, then grouped by
 * endpoint, and each group is priced from the relay's cost log and wallet with no history lock
 * held here. The lock is taken again to write the results, so every patch is first checked against
 * the row as it is by then. A group that fails does not undo what the others found.
 */
#include "image_library/image_work_costs.h"

#include <cstdio>
#include <optional>

#include "core/text.h"
#include "records/image_work.h"
#include "image_library/image_work_backfill.h"
#include "storage/image_work_store.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/platform_session.h"
#include "services/task_attribution.h"
#include "records/settings.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

// Marks a cost as final: such works are not selected again, and a patch does not overwrite them.
constexpr std::string_view kProviderActual = "provider_actual";

std::string trimmed_remote_id(const ImageWork& work) {
  return work.remoteId ? std::string(trim(*work.remoteId)) : std::string();
}

// A work with no cost source at all also counts as waiting, as does one with any other source.
bool awaits_actual_cost(const ImageWork& work) {
  return work.costSource != kProviderActual && work.remoteId && !is_blank(*work.remoteId) && !is_blank(work.apiBaseUrl);
}

// The lock ends with this function, before any request goes out. The back-fill changes `works` in
// place, so a work whose service was just determined can be priced in the same pass.
Result<std::vector<ImageWork>> account_works(DatabaseState& databases, const AppSettings& settings,
                                             const std::string& account) {
  auto history = VL_TRY(lock_history_database(databases));
  std::vector<ImageWork> works = VL_TRY(list_image_works_for_account(*history, account));
  VL_TRY_STATUS(backfill_image_work_api_service_ids(*history, settings, account, works));
  return works;
}

// curl counts a time-out from its own start and in whole milliseconds, so it may give up a hair before the
// deadline itself.
constexpr auto kDeadlineSlack = std::chrono::milliseconds(20);

// A request that failed by its deadline counts as the relay's silence, whatever the client said.
AppError silence_or(AppError error, const MonotonicInstant& deadline, std::string_view silence) {
  // With a limit of 15 seconds, a failure from 14.98 seconds on is reported as the time-out
  // message, while an earlier one keeps its own error.
  if (std::chrono::steady_clock::now() + kDeadlineSlack >= deadline) return AppError::Message(std::string(silence));
  return error;
}

// One endpoint's patches; none (and no failure) when the log lists none of its works or its wallet gives no
// usable rate or currency.
Result<std::vector<ImageCostPatch>> group_patches(const ModelServiceAccess& access, const PlatformSession& session,
                                                  const std::vector<ImageWork>& works,
                                                  const ApiServiceEndpoint& endpoint,
                                                  const std::vector<std::size_t>& positions,
                                                  std::chrono::milliseconds request_limit) {
  const std::string key =
      VL_TRY(request_key_for_service(access.secrets, session, endpoint.serviceId, endpoint.baseUrl));
  const auto log_deadline = std::chrono::steady_clock::now() + request_limit;
  auto quotas = fetch_video_cost_quotas(access.http, endpoint.baseUrl, key, log_deadline);
  if (!quotas) return fail(silence_or(std::move(quotas).error(), log_deadline, "图像费用查询超时：" + endpoint.baseUrl + "。"));

  // The log is keyed by remote id without surrounding blanks, so the ids of the works are trimmed
  // for the lookup too.
  const bool listed = std::ranges::any_of(
      positions, [&](std::size_t position) { return quotas->contains(trimmed_remote_id(works[position])); });
  if (!listed) return std::vector<ImageCostPatch>{};

  // The wallet gets a fresh deadline instead of what the log left over, so one endpoint may take
  // up to about twice `request_limit`.
  const auto wallet_deadline = std::chrono::steady_clock::now() + request_limit;
  auto wallet = fetch_wallet_balance_shared(access.wallets, access.http, endpoint.baseUrl, key, wallet_deadline);
  if (!wallet) {
    return fail(silence_or(std::move(wallet).error(), wallet_deadline, "图像费用币种查询超时：" + endpoint.baseUrl + "。"));
  }
  const auto rate = wallet_quota_rate(*wallet);
  std::vector<ImageCostPatch> patches;
  if (!rate) return patches;
  for (std::size_t position : positions) {
    const ImageWork& work = works[position];
    std::string remote_id = trimmed_remote_id(work);
    const auto quota = quotas->find(remote_id);
    if (quota == quotas->end()) continue;
    // The amount is the logged quota divided by the quota per unit of money: 250000 at 500000 per
    // dollar gives 0.5. The service id and address go along so that the patch can later be matched
    // to the stored work.
    patches.push_back({work.id, std::move(remote_id), endpoint.serviceId, endpoint.baseUrl, rate->currency,
                       static_cast<double>(quota->second) / rate->quota_per_money_unit});
  }
  return patches;
}

// Applies the patches to the works as stored now; a work that changed meanwhile is left as it is.
Result<bool> apply_patches(DatabaseState& databases, const AppSettings& settings, const std::string& account,
                           const std::vector<ImageCostPatch>& patches) {
  bool changed = false;
  auto history = VL_TRY(lock_history_database(databases));
  for (const ImageCostPatch& patch : patches) {
    auto work = read_image_work(*history, patch.work_id, account);
    // The requests ran without the lock, so the work may since have been deleted, priced or given
    // another remote id. Such a patch is dropped and the rest go on.
    if (!work || work->costSource == kProviderActual || trimmed_remote_id(*work) != patch.remote_id) continue;
    const auto service_id = image_work_api_service_id(settings, *work);
    // `patch.base_url` is already a root, so the stored address must be reduced the same way
    // before the two are compared.
    if (!service_id || *service_id != patch.service_id || image_api_root(work->apiBaseUrl) != patch.base_url) continue;
    work->costAmount = patch.amount;
    work->costCurrency = patch.currency;
    work->costSource = std::string(kProviderActual);
    VL_TRY_STATUS(update_image_work(*history, *work, account));
    // The side file is written only after the row was updated, so it does not show a cost the
    // database refused.
    rewrite_image_work_side_file(*work);
    changed = true;
  }
  return changed;
}

}  // namespace

// The groups hold positions in `works`, not copies, so they are valid only for this same vector in
// this order.
CostGroups pending_image_cost_work_groups(const AppSettings& settings, const std::vector<ImageWork>& works) {
  CostGroups groups;
  for (std::size_t position = 0; position < works.size(); ++position) {
    const ImageWork& work = works[position];
    if (!awaits_actual_cost(work)) continue;
    auto service_id = image_work_api_service_id(settings, work);
    // Without a certain service there is no telling whose key to send, so the work is logged and
    // left out, and the others go on.
    if (!service_id) {
      const std::string line = "Velmora skipped unsafe image cost refresh for work " + work.id + ": " +
                               app_error_text(service_id.error()) + "\n";
      std::fputs(line.c_str(), stderr);
      continue;
    }
    // Saved addresses that reduce to the same root share a group under one service id, and so
    // share one log request.
    groups[ApiServiceEndpoint{std::move(*service_id), image_api_root(work.apiBaseUrl)}].push_back(position);
  }
  return groups;
}

Result<bool> refresh_image_work_costs(const ModelServiceAccess& access, std::chrono::milliseconds request_limit) {
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));
  const std::string& account = session.user.id;
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const std::vector<ImageWork> works = VL_TRY(account_works(access.databases, settings, account));

  std::optional<AppError> first_failure;
  // A failing group leaves its error in `first_failure` while the remaining groups still run.
  const auto patches = patches_of_groups<ImageCostPatch>(
      pending_image_cost_work_groups(settings, works), first_failure,
      [&](const ApiServiceEndpoint& endpoint, const std::vector<std::size_t>& positions) {
        return group_patches(access, session, works, endpoint, positions, request_limit);
      });
  bool changed = false;
  // Without patches the history lock is not taken a second time.
  if (!patches.empty()) changed = VL_TRY(apply_patches(access.databases, settings, account, patches));
  // A failure is reported only when no work changed; after a partial success the answer is true
  // and the failed works stay candidates for the next refresh.
  if (!changed && first_failure) return fail(std::move(*first_failure));
  return changed;
}

}  // namespace velmora

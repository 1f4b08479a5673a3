/*
 * Turns the saved API services into wallet balances, either one per root and key or for the active
 * video service alone. Both queries check the expected account first, then read the settings, then
 * look up the key, and leave the request to the shared fetch.
 */
#include "services/wallet_queries.h"

#include <optional>
#include <set>

#include "core/text.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/model_resolution.h"
#include "services/platform_session.h"
#include "services/protocols.h"
#include "services/wallet_fetch.h"
#include "storage/stored_settings.h"

namespace velmora {
bool is_balance_capable_service(const ApiServiceProfile& profile) {
  return !is_managed_service_id(profile.id) && profile.protocol.starts_with("seedance-");
}

Result<std::vector<ProviderWalletBalance>> query_wallet_balances(const ModelServiceAccess& access,
                                                                 std::string_view expected_account_id) {
  const PlatformSession session =
      VL_TRY(active_platform_session_for_expected_account(access.data_dir, access.secrets, expected_account_id));
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));

  std::vector<ProviderWalletBalance> balances;
  std::set<std::uint64_t> asked_scopes;
  std::optional<AppError> first_error;
  // Keeps the first error and drops later ones; it is reported only if no balance was obtained.
  auto keep = [&](AppError error) {
    if (!first_error) first_error = std::move(error);
  };
  for (const auto* list : {&settings.videoApiServices, &settings.promptApiServices, &settings.imageApiServices}) {
    for (const ApiServiceProfile& service : *list) {
      if (!is_balance_capable_service(service)) continue;
      // A missing key or refused address costs this service its place but does not end the loop.
      auto key = request_key_for_service(access.secrets, session, service.id, service.baseUrl);
      if (!key) {
        keep(std::move(key).error());
        continue;
      }
      const std::string root = video_api_root(service.baseUrl);
      // The scope is recorded before the request, so a later service with the same root and key is
      // skipped even if this query fails.
      if (!asked_scopes.insert(wallet_request_scope(root, *key)).second) continue;
      // Services are asked in turn, since the shared fetch answers an overlapping query with a
      // message instead of waiting.
      auto balance = fetch_wallet_balance_shared(access.wallets, access.http, root, *key);
      if (!balance) {
        keep(std::move(balance).error());
        continue;
      }
      balances.push_back({service.id, is_blank(service.name) ? service.protocol : service.name, service.protocol,
                          std::move(*balance)});
    }
  }
  if (!balances.empty()) return balances;
  if (first_error) return fail(std::move(*first_error));
  return fail_message("当前没有可查询钱包余额的 API 服务。");
}

Result<WalletBalance> query_wallet_balance(const ModelServiceAccess& access, std::string_view expected_account_id) {
  const PlatformSession session =
      VL_TRY(active_platform_session_for_expected_account(access.data_dir, access.secrets, expected_account_id));
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const auto& services = settings.videoApiServices;
  if (services.empty()) return fail_message("当前尚未配置视频 API 服务。");
  auto active = std::ranges::find(services, settings.activeVideoApiServiceId, &ApiServiceProfile::id);
  // An active id that matches no service falls back to the first, which exists because the empty
  // list has already returned.
  const ApiServiceProfile& service = active != services.end() ? *active : services.front();
  // Checks the chosen service only; another Seedance service in the list is not tried in its
  // place.
  if (service.protocol != protocol::kSeedanceVideo) return fail_message("当前视频协议不提供 Seedance 钱包余额接口。");
  const std::string key = VL_TRY(request_key_for_service(access.secrets, session, service.id, service.baseUrl));
  return fetch_wallet_balance_shared(access.wallets, access.http, video_api_root(service.baseUrl), key);
}

}  // namespace velmora

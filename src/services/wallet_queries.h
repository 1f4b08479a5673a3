#pragma once

// The two wallet commands: every balance-capable service the user saved (the top bar's poll), and the active
// video service alone (an older form the page no longer calls). Both go through the shared wallet fetch, so its
// cache, single flight and back-off hold for them too.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "services/model_service_access.h"
#include "services/service_profiles.h"
#include "services/wallet_balance.h"

namespace velmora {

struct ProviderWalletBalance {
  std::string serviceId;
  std::string providerName;  // the saved name when not blank, else the protocol id
  std::string protocol;
  WalletBalance balance;

  friend bool operator==(const ProviderWalletBalance&, const ProviderWalletBalance&) = default;
};

template <>
struct RecordSchema<ProviderWalletBalance> {
  static constexpr std::string_view name = "ProviderWalletBalance";
  static inline const auto fields = std::make_tuple(
      required("serviceId", &ProviderWalletBalance::serviceId),
      required("providerName", &ProviderWalletBalance::providerName),
      required("protocol", &ProviderWalletBalance::protocol), required("balance", &ProviderWalletBalance::balance));
};

// A service of the user's own whose protocol (as saved) is one of the relay's "seedance-" protocols; the
// managed channel has no wallet.
bool is_balance_capable_service(const ApiServiceProfile& profile);

// One element per (API root, key) pair, the first service of the video, text, image order standing for it.
// Fails only when nothing can be shown: with the first error met, else with a sentence saying there is nothing
// to ask.
Result<std::vector<ProviderWalletBalance>> query_wallet_balances(const ModelServiceAccess& access,
                                                                 std::string_view expected_account_id);

Result<WalletBalance> query_wallet_balance(const ModelServiceAccess& access, std::string_view expected_account_id);

}  // namespace velmora

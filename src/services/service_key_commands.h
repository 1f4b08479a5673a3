#pragma once

// The commands through which the page stores, removes and queries the keys of its services, and the older
// single-key commands that stay answered. Every one names the account it acts for; that account must be the
// signed-in one, and no key is written or deleted before every check has passed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/secrets.h"
#include "services/service_access.h"
#include "storage/database_state.h"

namespace velmora {

// What the key commands reach of the shared state.
using CredentialContext = ServiceAccess;

// Stores the trimmed key of a saved, non-managed service. Holds the local lock from the settings read to the
// keychain write, so a concurrent save cannot remove the service in between.
Result<bool> store_service_secret(const CredentialContext& context, std::string_view service_id,
                                  std::string_view value, std::string_view expected_account_id);

// Deletes the key of a service saved now or once (the ledger remembers it). An older single key is first moved
// into the saved services, so that it cannot come back into this one afterwards.
Status remove_service_secret(const CredentialContext& context, std::string_view service_id,
                             std::string_view expected_account_id);

// The asked ids, normalised and in their first order, that are saved services with a key.
Result<std::vector<std::string>> service_secret_statuses(const CredentialContext& context,
                                                         const std::vector<std::string>& service_ids,
                                                         std::string_view expected_account_id);

// The single-key interface of earlier versions: the key goes into the account's older entry of its kind and
// from there into the saved services on the relay's root.
Status store_secret(const CredentialContext& context, std::string_view kind, std::string_view value,
                    std::string_view expected_account_id);

// Deletes every key of the account: those of all saved services and its older entries. The kind selects nothing.
Status remove_secret(const CredentialContext& context, std::string_view kind, std::string_view expected_account_id);

// Whether any saved service has a key.
Result<bool> has_local_api_key(const CredentialContext& context, std::string_view expected_account_id);

}  // namespace velmora

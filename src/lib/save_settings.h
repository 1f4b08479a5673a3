#pragma once

// Saving the settings the page sends, through the one writer of the settings row. The record is brought into its normal
// form, the service identity ledger and the managed services are checked and written with it in one transaction,
// the key flags come from the signed-in account's keychain, and a changed history folder switches the program to
// the history database there.

#include <string_view>

#include "core/error.h"
#include "core/sqlite.h"
#include "services/service_key_commands.h"
#include "records/settings.h"

namespace velmora {

// Saves and answers the record as stored. `expected_account_id` must name the signed-in account; it may be blank
// only while no active account is signed in, and such a save touches no key.
Result<AppSettings> save_settings(const CredentialContext& context, AppSettings settings,
                                  std::string_view expected_account_id);

}  // namespace velmora

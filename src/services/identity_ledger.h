#pragma once

// The identity ledger binds every service id ever saved on this machine to its category, base URL and protocol,
// and keeps that binding after the service is deleted. A service's key is filed under its id, so an id must never
// come to name another endpoint: the settings save refuses to change a category, to reuse a deleted id for
// another endpoint, or to save over settings that disagree with the ledger. The same save keeps the managed
// services of the maker's channel as the platform defined them.

#include <optional>
#include <string>

#include "core/error.h"
#include "core/sqlite.h"
#include "services/service_profiles.h"
#include "records/settings.h"

namespace velmora {

// Every row of `api_service_identities`, as stored.
Result<ApiServiceLedger> read_api_service_identity_ledger(Database& local);

// Upserts every row: a known id takes the new category, base URL and protocol. Rows are never deleted.
Status write_api_service_identity_ledger(Database& local, const ApiServiceLedger& rows);

// The whole ledger to write after a save from `previous` to `next`: the rows it had, the identities of previous
// services it had not recorded yet, and the identities of the new settings. Refuses a previous service that
// disagrees with its row, a service whose category changes, and a deleted id that comes back as anything other
// than exactly what it was.
Result<ApiServiceLedger> prepare_api_service_identity_ledger(const ApiServiceLedger& ledger,
                                                             const AppSettings& previous, const AppSettings& next);

// A managed default service, once saved, may be neither removed nor changed, and an id of the managed prefix may
// only ever be its list's managed default as the platform defines it: named "默认", built in, with the list's
// automatic protocol, at the base URL it was first saved with, or when new, at `managed_base_url` (none without
// a signed-in account, so nothing managed can be added then).
Status validate_managed_default_profiles(const AppSettings& previous, const AppSettings& next,
                                         const std::optional<std::string>& managed_base_url);

}  // namespace velmora

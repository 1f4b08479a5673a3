#pragma once

// The path of one key, from the service the page names to the header of the request that carries it. Read top
// to bottom it is the order a key travels in:
//
//   1. the address form: a model service's base URL in the one form two addresses are compared in;
//   2. the saved-service guard: the page's service, address and protocol must be those of the saved service;
//   3. the key for a request: the address the key goes to passes the address rule, and a managed service's
//      key (the session's access token) goes only to the session's own platform origin;
//   4. both guards and the key together, as a connection test or a model discovery starts;
//   5. the request that carries the key, which follows no redirect.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/secrets.h"
#include "records/platform_records.h"
#include "records/service_profiles.h"
#include "services/model_service_access.h"
#include "storage/database_state.h"

namespace velmora {

// 1. Parsed, with the scheme and host in lower case, a default port left out and every trailing "/" removed.
// Only plain http and https addresses qualify; one that carries credentials, a query or a fragment is refused,
// since a key sent there could end up somewhere the user did not mean.
Result<std::string> validated_model_service_base_url(std::string_view base_url);

// 2. A copy of the saved profile of `service_id` in the list of `category` ("video", "text" or "image"), when the
// given base URL is the saved one (compared in their validated forms) and the given protocol, if any, is the
// saved one. Reads the settings under the local lock; touches no key. The caller then uses the saved profile,
// never the page's values.
Result<ApiServiceProfile> persisted_api_service_target_from_state(DatabaseState& databases, std::string_view category,
                                                                  std::string_view service_id,
                                                                  std::string_view base_url,
                                                                  std::optional<std::string_view> protocol);

// 3. The one way a model-service request gets its key.
Result<std::string> request_key_for_service(SecretStore& secrets, const PlatformSession& session,
                                            std::string_view service_id, std::string_view destination_base_url);

// 4. The saved-service guard, then the account guard, then the key: the keychain is not read unless both guards
// passed, so a key never leaves for an address or protocol other than the saved ones.
struct KeyedService {
  ApiServiceProfile profile;  // as saved: from here on its id and base URL are used, never the page's
  std::string key;
};

Result<KeyedService> saved_service_with_key(const ModelServiceAccess& access, std::string_view category,
                                            std::string_view service_id, std::string_view base_url,
                                            std::optional<std::string_view> protocol,
                                            std::string_view expected_account_id);

// 5. Method, URL and the key in the header its protocol expects; the caller adds a body and further headers and
// sends it through the one shared client. The request carries the key, so the client follows no redirect for it:
// a 3xx answer reaches the caller like any other status instead of taking the key to the host the answer names.
// No body and no time-out of its own.
HttpRequest provider_json_request(HttpMethod method, std::string url, std::string_view protocol, std::string_view key);

}  // namespace velmora

#pragma once

// The last check before a connection test or a model discovery sends a key: the page names a service, an
// address and a protocol, and the request goes out only when they are those of the saved service. The caller
// then uses the saved profile, never the page's values.

#include <optional>
#include <string_view>

#include "core/error.h"
#include "services/service_profiles.h"
#include "storage/database_state.h"

namespace velmora {

// A copy of the saved profile of `service_id` in the list of `category` ("video", "text" or "image"), when the
// given base URL is the saved one (compared in their validated forms) and the given protocol, if any, is the
// saved one. Reads the settings under the local lock; touches no key.
Result<ApiServiceProfile> persisted_api_service_target_from_state(DatabaseState& databases, std::string_view category,
                                                                  std::string_view service_id,
                                                                  std::string_view base_url,
                                                                  std::optional<std::string_view> protocol);

}  // namespace velmora

#pragma once

// The common start of a connection test and of a model discovery: the saved service the page names, checked
// against what the page shows for it, the account the page believes is signed in, and then the key.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "services/model_service_access.h"
#include "services/service_profiles.h"

namespace velmora {

struct KeyedService {
  ApiServiceProfile profile;  // as saved: from here on its id and base URL are used, never the page's
  std::string key;
};

// The saved-service guard, then the account guard, then the key: the keychain is not read unless both guards
// passed, so a key never leaves for an address or protocol other than the saved ones.
Result<KeyedService> saved_service_with_key(const ModelServiceAccess& access, std::string_view category,
                                            std::string_view service_id, std::string_view base_url,
                                            std::optional<std::string_view> protocol,
                                            std::string_view expected_account_id);

}  // namespace velmora

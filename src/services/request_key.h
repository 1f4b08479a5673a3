#pragma once

// The one way a model-service request gets its key. Before the keychain is read, the address the key is about
// to travel to must pass the model-service address rule; a managed service's key is the signed-in session's
// access token, which goes only to the session's own platform origin.

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/secrets.h"
#include "services/platform_records.h"

namespace velmora {

Result<std::string> request_key_for_service(SecretStore& secrets, const PlatformSession& session,
                                            std::string_view service_id, std::string_view destination_base_url);

}  // namespace velmora

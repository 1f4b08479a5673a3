#pragma once

// The base URL and key a resolved model call carries, for the features that talk to a text service directly.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/secrets.h"

namespace velmora {

struct AiCredentials {
  std::string baseUrl;  // as given, every trailing "/" removed
  std::string apiKey;
};

// The signed-in session, then the key of `service_id` for a request to `base_url` (see request_key.h).
Result<AiCredentials> ai_credentials(const std::filesystem::path& data_dir, SecretStore& secrets,
                                     std::string_view base_url, std::string_view service_id);

}  // namespace velmora

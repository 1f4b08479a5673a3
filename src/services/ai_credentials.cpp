/*
 * Resolves the session first and the key second; an error from either step is returned and ends
 * the call.
 */
#include "services/ai_credentials.h"

#include "services/keyed_request.h"
#include "services/platform_session.h"

namespace velmora {

Result<AiCredentials> ai_credentials(const std::filesystem::path& data_dir, SecretStore& secrets,
                                     std::string_view base_url, std::string_view service_id) {
  const PlatformSession session = VL_TRY(active_platform_session(data_dir, secrets));
  std::string url(base_url);
  while (url.ends_with('/')) url.pop_back();
  std::string key = VL_TRY(request_key_for_service(secrets, session, service_id, url));
  return AiCredentials{std::move(url), std::move(key)};
}

}  // namespace velmora

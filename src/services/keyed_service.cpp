#include "services/keyed_service.h"

#include "services/platform_session.h"
#include "services/saved_service_guard.h"
#include "services/request_key.h"

namespace velmora {

Result<KeyedService> saved_service_with_key(const ModelServiceAccess& access, std::string_view category,
                                            std::string_view service_id, std::string_view base_url,
                                            std::optional<std::string_view> protocol,
                                            std::string_view expected_account_id) {
  ApiServiceProfile profile =
      VL_TRY(persisted_api_service_target_from_state(access.databases, category, service_id, base_url, protocol));
  const PlatformSession session =
      VL_TRY(active_platform_session_for_expected_account(access.data_dir, access.secrets, expected_account_id));
  std::string key = VL_TRY(request_key_for_service(access.secrets, session, profile.id, profile.baseUrl));
  return KeyedService{std::move(profile), std::move(key)};
}

}  // namespace velmora

#include "services/request_key.h"

#include "services/model_resolution.h"
#include "services/platform_base_url.h"
#include "services/service_base_url.h"
#include "services/service_keys.h"
#include "services/service_profiles.h"

namespace velmora {
namespace {

// "scheme://host[:port]" of an address in its validated form.
std::string_view origin_of(std::string_view validated_url) {
  const auto authority = validated_url.find("://");
  const auto path = validated_url.find('/', authority == std::string_view::npos ? 0 : authority + 3);
  return validated_url.substr(0, path);
}

}  // namespace

Result<std::string> request_key_for_service(SecretStore& secrets, const PlatformSession& session,
                                            std::string_view service_id, std::string_view destination_base_url) {
  const std::string destination = VL_TRY(validated_model_service_base_url(destination_base_url));
  const std::string id = VL_TRY(normalize_service_id(service_id));
  if (is_managed_service_id(id)) {
    // The access token opens the user's platform account; no other host may ever see it.
    const auto platform = validated_model_service_base_url(managed_platform_base_url(session));
    if (!platform || origin_of(*platform) != origin_of(destination)) {
      return fail_message("默认渠道地址与当前登录的平台不一致，已拒绝发送登录凭据。");
    }
  }
  return service_api_key_for_session(secrets, session, id, destination_base_url);
}

}  // namespace velmora
